#pragma once
// A minimal installed host for the toolkit's own tests: the simulated machine's virtual time, a
// main queue the test drains, fixed screens and scripted alert and panel answers. The simulated
// host replaces it for the program's tests.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/virtual_executor.h"
#include "platform/ui/alert.h"
#include "platform/ui/backend.h"
#include "tests/support/partial_host.h"

namespace uitest {

// The simulated machine's executor, driven the way the toolkit's tests drive it: `state` is the
// main loop's state from the next drain() or advance() on.
class FakeExecutor {
 public:
  // Runs what is ready and due now.
  void drain();
  // Moves virtual time forward by `seconds`, firing due timers and running work between them.
  void advance(double seconds);

  os::MainLoopState state = os::MainLoopState::Default;
  sim::VirtualExecutor virtualExecutor;

 private:
  void applyState();
};

class FakeHost : public support::PartialHost, public ui::Backend {
 public:
  FakeHost();
  ~FakeHost() override;

  // os::Host
  os::Executor& executor() override { return exec.virtualExecutor; }
  os::Clock& clock() override;
  os::Console& console() override;
  os::NotificationCenter& defaultCenter() override { return center_; }
  os::NotificationCenter& workspaceCenter() override { return workspaceCenter_; }
  const os::Folders& folders() const override { return folders_; }
  const os::Bundle& bundle() const override { return bundle_; }
  os::Random& random() override { return random_; }
  os::Workspace& workspace() override;
  std::string systemVersion() const override { return "13.0.0"; }
  uint64_t heldModifierFlags() const override { return heldModifiers; }
  void relaunch() override {}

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
