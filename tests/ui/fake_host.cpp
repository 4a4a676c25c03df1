#include "tests/ui/fake_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/ui/application.h"
#include "platform/ui/controller.h"
#include "platform/ui/window.h"

namespace uitest {

namespace {
[[noreturn]] void unsupported(const char* what) {
  std::fprintf(stderr, "fatal: the ui test host has no %s\n", what);
  std::abort();
}
}  // namespace

// ---- run loop ----

void FakeRunLoop::add(os::TimerRef timer, os::RunLoopMode mode) {
  if (!timer || !timer->isValid()) return;
  armed_.push_back(Armed{timer, now_ + timer->timeInterval(), mode, seq_++});
}

double FakeRunLoop::nextDue() const {
  bool modal = state_ != os::MainLoopState::Default;
  double best = -1;
  for (auto& a : armed_)
    if (a.timer->isValid() && (!modal || a.mode == os::RunLoopMode::Common) && (best < 0 || a.due < best))
      best = a.due;
  return best;
}

int FakeRunLoop::fireDue(double until) {
  armed_.erase(
      std::remove_if(armed_.begin(), armed_.end(), [](const Armed& a) { return !a.timer->isValid(); }),
      armed_.end());
  bool modal = state_ != os::MainLoopState::Default;
  auto best = armed_.end();
  for (auto it = armed_.begin(); it != armed_.end(); ++it) {
    if (modal && it->mode != os::RunLoopMode::Common) continue;
    if (it->due > until) continue;
    if (best == armed_.end() || it->due < best->due || (it->due == best->due && it->seq < best->seq))
      best = it;
  }
  if (best == armed_.end()) return 0;
  Armed a = *best;
  armed_.erase(best);
  if (a.timer->repeats()) armed_.push_back(Armed{a.timer, a.due + a.timer->timeInterval(), a.mode, seq_++});
  a.timer->fire();
  return 1;
}

// ---- executor ----

void FakeExecutor::drain() {
  while (!queue.empty()) {
    auto work = std::move(queue.front());
    queue.pop_front();
    work();
  }
}

void FakeExecutor::advance(double seconds) {
  double until = now + seconds;
  drain();
  for (;;) {
    double due = loop_.nextDue();
    if (due < 0 || due > until) break;
    now = std::max(now, due);
    if (!loop_.fireDue(now)) break;
    drain();
  }
  now = until;
  drain();
}

void FakeExecutor::runNested(os::MainLoopState nested, const std::function<bool()>& done) {
  os::MainLoopState saved = state;
  state = nested;
  int guard = 0;
  while (!done() && guard++ < 100000) {
    if (!queue.empty()) {
      drain();
      continue;
    }
    double due = loop_.nextDue();
    if (due < 0) break;
    now = std::max(now, due);
    if (!loop_.fireDue(now)) break;
  }
  state = saved;
}

// ---- host ----

struct FakeHost::Services {
  struct FakeClock : os::Clock {
    explicit FakeClock(FakeExecutor& e) : exec(e) {}
    os::Date now() const override { return os::Date::fromSeconds(1700000000 + exec.now); }
    double monotonic() const override { return exec.now; }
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
    bool hide(int) override { return false; }
    bool launchApplication(const std::string&) override { return false; }
    bool openUrl(const std::string&) override { return false; }
    void activateSelf() override { host.selfActive = true; }
    bool isSelfActive() override { return host.selfActive; }
    FakeHost& host;
  } workspace;
  explicit Services(FakeHost& h) : clock(h.exec), workspace(h) {}
};

FakeHost::FakeHost() : services_(std::make_unique<Services>(*this)) {
  screenList = {ui::Screen{1, ui::Rect(0, 0, 1440, 900)}, ui::Screen{2, ui::Rect(1440, 0, 1920, 1080)}};
  os::Host::install(this);
}

FakeHost::~FakeHost() {
  ui::Application::end();
  exec.drain();
  os::Host::install(nullptr);
}

os::Clock& FakeHost::clock() { return services_->clock; }
os::Console& FakeHost::console() { return services_->console; }
os::Workspace& FakeHost::workspace() { return services_->workspace; }
os::UserNotifications& FakeHost::userNotifications() { unsupported("user notifications"); }
os::UserDefaults& FakeHost::defaults() { unsupported("defaults"); }
os::FileSystem& FakeHost::files() { unsupported("file system"); }
os::Processes& FakeHost::processes() { unsupported("processes"); }
os::Network& FakeHost::network() { unsupported("network"); }
os::Devices& FakeHost::devices() { unsupported("devices"); }
os::Power& FakeHost::power() { unsupported("power"); }
os::Browsers& FakeHost::browsers() { unsupported("browsers"); }
os::HotKeys& FakeHost::hotKeys() { unsupported("hot keys"); }
os::LaunchAgents& FakeHost::launchAgents() { unsupported("launch agents"); }
os::Sounds& FakeHost::sounds() { unsupported("sounds"); }

int FakeHost::runModalAlert(ui::Alert& alert) {
  alertsSeen.push_back(AlertSeen{alert.messageText, alert.buttonTitles(), alert.window().isVisible()});
  if (duringAlert) duringAlert(alert);
  if (alertAnswers.empty()) return 0;
  int a = alertAnswers.front();
  alertAnswers.pop_front();
  return a;
}

void FakeHost::beginSheetAlert(ui::Alert& alert, ui::Window&, std::function<void(int)> completion) {
  alertsSeen.push_back(AlertSeen{alert.messageText, alert.buttonTitles(), alert.window().isVisible()});
  pendingSheets.push_back(std::move(completion));
}

std::optional<std::vector<std::string>> FakeHost::runModalPanel(ui::OpenPanel&) {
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
