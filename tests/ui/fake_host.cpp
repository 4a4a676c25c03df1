/*
 * Stands in for the machine beneath the toolkit: queued work runs when a test drains or advances
 * the executor, alerts and panels are answered from scripted queues, and window and controller
 * changes become log lines. The clock reads its time from that same executor, so timestamps and
 * timers move together. The constructor installs the host for the whole process, and the
 * destructor ends the application and drains before uninstalling it.
 */
#include "tests/ui/fake_host.h"

#include "platform/ui/application.h"
#include "platform/ui/controller.h"
#include "platform/ui/window.h"

namespace uitest {

// ---- executor ----

void FakeExecutor::applyState() {
  // Takes off the state pushed by the previous run before pushing the current one, so states don't
  // pile up over repeated calls. Default is expressed by pushing nothing.
  virtualExecutor.popMainState();
  if (state != os::MainLoopState::Default) virtualExecutor.pushMainState(state);
}

void FakeExecutor::drain() {
  applyState();
  virtualExecutor.runUntilIdle();
}

void FakeExecutor::advance(double seconds) {
  applyState();
  virtualExecutor.advance(seconds);
}

// ---- host ----

struct FakeHost::Services {
  struct FakeClock : os::Clock {
    explicit FakeClock(FakeExecutor& e) : exec(e) {}
    os::Date now() const override { return os::Date::fromSeconds(1700000000 + exec.virtualExecutor.now()); }
    double monotonic() const override { return exec.virtualExecutor.now(); }
    double sinceBoot() const override { return exec.virtualExecutor.now(); }
    std::string bootId() const override { return "fake-boot"; }
    FakeExecutor& exec;
  } clock;
  struct FakeConsole : os::Console {
    void print(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
  } console;
  struct FakeWorkspace : os::Workspace {
    explicit FakeWorkspace(FakeHost& h) : host(h) {}
    std::optional<os::RunningApplication> frontmostApplication() override { return std::nullopt; }
    std::vector<os::RunningApplication> runningApplications() override { return {}; }
    std::vector<os::InstalledApplication> installedApplications() override { return {}; }
    bool hide(int) override { return false; }
    bool launchApplication(const std::string&) override { return false; }
    bool openUrl(const std::string&) override { return false; }
    void activateSelf() override { host.selfActive = true; }
    bool isSelfActive() override { return host.selfActive; }
    FakeHost& host;
  } workspace;
  // Keeps references into the host, which works because exec is declared before services_: it is
  // built before them and destroyed after them.
  explicit Services(FakeHost& h) : clock(h.exec), workspace(h) {}
};

FakeHost::FakeHost() : PartialHost("the ui test host"), services_(std::make_unique<Services>(*this)) {
  screenList = {ui::Screen{1, ui::Rect(0, 0, 1440, 900)}, ui::Screen{2, ui::Rect(1440, 0, 1920, 1080)}};
  os::Host::install(this);
}

FakeHost::~FakeHost() {
  // Work still queued after the application ends runs in the drain, while this host is still
  // installed and its members are alive. Uninstalling first would leave that work without a host.
  ui::Application::end();
  exec.drain();
  os::Host::install(nullptr);
}

os::Clock& FakeHost::clock() { return services_->clock; }
os::Console& FakeHost::console() { return services_->console; }
os::Workspace& FakeHost::workspace() { return services_->workspace; }

int FakeHost::runModalAlert(ui::Alert& alert) {
  // Recorded before duringAlert runs, so the entry shows the alert as it was presented, not as the
  // callback left it.
  alertsSeen.push_back(AlertSeen{alert.messageText, alert.buttonTitles(), alert.window().isVisible()});
  if (duringAlert) duringAlert(alert);
  // Read after duringAlert, so the callback can still queue the answer for this very alert. An
  // empty queue answers 0.
  if (alertAnswers.empty()) return 0;
  int a = alertAnswers.front();
  alertAnswers.pop_front();
  return a;
}

void FakeHost::beginSheetAlert(ui::Alert& alert, ui::Window&, std::function<void(int)> completion) {
  alertsSeen.push_back(AlertSeen{alert.messageText, alert.buttonTitles(), alert.window().isVisible()});
  // Nothing is answered here and alertAnswers stays untouched: the sheet remains open until the
  // test calls the stored completion with an index.
  pendingSheets.push_back(std::move(completion));
}

std::optional<std::vector<std::string>> FakeHost::runModalPanel(ui::OpenPanel&) {
  // An empty queue gives the caller the same result as a queued nullopt, but only the latter uses
  // up an entry.
  if (panelAnswers.empty()) return std::nullopt;
  auto a = panelAnswers.front();
  panelAnswers.pop_front();
  return a;
}

void FakeHost::windowVisibilityChanged(ui::Window& window, bool visible) {
  std::string name = !window.title().empty() ? window.title() : window.role();
  log.push_back(std::string(visible ? "show " : "hide ") + name);
}

void FakeHost::viewControllerAppearance(ui::ViewController& vc, ui::Window&, bool appeared) {
  log.push_back(std::string(appeared ? "appear " : "disappear ") + vc.className());
}

}  // namespace uitest
