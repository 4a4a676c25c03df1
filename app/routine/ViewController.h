#pragma once
// The blocking window's controller (scene "ViewController"); its root view is named "ViewController".
// Its container shows one screen at a time; every show operation keeps currentState and
// currentAction in step with what it shows. Main queue only.
#include <memory>

#include "platform/os/runloop.h"
#include "platform/ui/control.h"
#include "platform/ui/controller.h"

namespace app {

class ViewController : public ui::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;

  std::shared_ptr<ui::Button> btnAbort;
  std::shared_ptr<ui::TextField> lblMessage;
  std::shared_ptr<ui::View> containerView;
  std::shared_ptr<ui::Box> boxContainer;
  // The one-shot break timer; at most one is armed.
  os::TimerRef breakTimer;

  void removeSubViews();
  void showFirstTimeVc();
  void showAllMorningHabits();
  void showAllEveningHabits();
  void showFocusSummaryView();
  void shutOffMac();
  void unlockMachine();
  void setActivityTimer();
  void startBreakActivities();
  void emergencyStartDone();
  void disableApp();

  // Ends a showing shut-off screen: abort button hidden, container emptied, currentState
  // _NOTHING_, the blocking window and the cover windows hidden.
  void closeShutOffScreen();

 private:
  // Puts the screen's view into the container, pinned to its edges.
  void showInContainer(ui::ViewController* screen);
  void stopBreakTimer();
};

}  // namespace app
