#pragma once
// A minimal installed host for the toolkit's own tests: one thread, virtual time, a main queue
// the test drains, fixed screens and scripted alert and panel answers. The simulated machine
// replaces it for the program's tests.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/host.h"
#include "platform/ui/alert.h"
#include "platform/ui/backend.h"

namespace uitest {

class FakeRunLoop : public os::RunLoop {
 public:
  explicit FakeRunLoop(const double& now, const os::MainLoopState& state) : now_(now), state_(state) {}
  void add(os::TimerRef timer, os::RunLoopMode mode) override;
  void run() override {}
  bool isMain() const override { return true; }
  // Fires the timers due at or before `until` that the loop's state lets run; returns how many.
  int fireDue(double until);
  double nextDue() const;

 private:
  struct Armed {
    os::TimerRef timer;
    double due;
    os::RunLoopMode mode;
    uint64_t seq;
  };
  const double& now_;
  const os::MainLoopState& state_;
  std::vector<Armed> armed_;
  uint64_t seq_ = 0;
};

class FakeExecutor : public os::Executor {
 public:
  FakeExecutor() : loop_(now, state) {}
  void async(os::DispatchQueue::Kind, std::function<void()> work) override {
    queue.push_back(std::move(work));
  }
  os::RunLoop& mainRunLoop() override { return loop_; }
  os::RunLoop& currentRunLoop() override { return loop_; }
  void detachThread(std::function<void()> body) override { queue.push_back(std::move(body)); }
  bool isMainThread() const override { return true; }
  os::MainLoopState mainLoopState() const override { return state; }
  void runNested(os::MainLoopState nested, const std::function<bool()>& done) override;

  // Runs queued work until the queue is empty.
  void drain();
  // Moves virtual time forward by `seconds`, firing due timers and draining between them.
  void advance(double seconds);

  std::deque<std::function<void()>> queue;
  double now = 0;
  os::MainLoopState state = os::MainLoopState::Default;

 private:
  FakeRunLoop loop_;
};

class FakeHost : public os::Host, public ui::Backend {
 public:
  FakeHost();
  ~FakeHost() override;

  // os::Host
  os::Executor& executor() override { return exec; }
  os::Clock& clock() override;
  os::Console& console() override;
  os::NotificationCenter& defaultCenter() override { return center_; }
  os::NotificationCenter& workspaceCenter() override { return workspaceCenter_; }
  os::UserNotifications& userNotifications() override;
  os::UserDefaults& defaults() override;
  os::FileSystem& files() override;
  const os::Folders& folders() const override { return folders_; }
  const os::Bundle& bundle() const override { return bundle_; }
  os::Processes& processes() override;
  os::Network& network() override;
  os::Random& random() override { return random_; }
  os::Workspace& workspace() override;
  os::Devices& devices() override;
  os::Power& power() override;
  os::Browsers& browsers() override;
  os::HotKeys& hotKeys() override;
  os::LaunchAgents& launchAgents() override;
  os::Sounds& sounds() override;
  std::string loginName() const override { return "tester"; }
  std::string timeZoneId() const override { return "UTC"; }
  std::string localeId() const override { return "en_US"; }
  std::string systemVersion() const override { return "13.0.0"; }
  uint64_t heldModifierFlags() const override { return heldModifiers; }
  void relaunch() override {}
  void trace(const nlohmann::json&) override {}

  // ui::Backend
  std::vector<ui::Screen> screens() override { return screenList; }
  int runModalAlert(ui::Alert& alert) override;
  void beginSheetAlert(ui::Alert& alert, ui::Window& parent, std::function<void(int)> completion) override;
  std::optional<std::vector<std::string>> runModalPanel(ui::OpenPanel& panel) override;
  void windowVisibilityChanged(ui::Window& window, bool visible) override;
  void viewControllerAppearance(ui::ViewController& vc, ui::Window& window, bool appeared) override;
  void applicationDidTerminate() override { terminated = true; }

  FakeExecutor exec;
  std::vector<ui::Screen> screenList;
  uint64_t heldModifiers = 0;
  bool selfActive = true;
  bool terminated = false;

  // Scripted answers: each modal alert takes the next index; `duringAlert` runs inside.
  std::deque<int> alertAnswers;
  std::function<void(ui::Alert&)> duringAlert;
  struct AlertSeen {
    std::string message;
    std::vector<std::string> buttons;
    bool windowVisible;
  };
  std::vector<AlertSeen> alertsSeen;
  std::vector<std::function<void(int)>> pendingSheets;
  std::deque<std::optional<std::vector<std::string>>> panelAnswers;
  // "show <role|title>" / "hide ..." and "appear <class>" / "disappear <class>" lines.
  std::vector<std::string> log;

 private:
  struct Services;
  std::unique_ptr<Services> services_;
  os::NotificationCenter center_, workspaceCenter_;
  os::Folders folders_;
  os::Bundle bundle_;
  os::Random random_{1};
};

}  // namespace uitest
