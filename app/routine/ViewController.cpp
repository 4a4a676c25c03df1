#include "app/routine/ViewController.h"

#include <memory>

#include "app/controls/view_extensions.h"
#include "app/focus/focusSummaryVc.h"
#include "app/leaving/shutOffTimeVc.h"
#include "app/routine/firstViewController.h"
#include "app/routine/mainWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/state.h"
#include "app/shared/sync_file.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace app {

namespace {

void activateApplication() {
  if (ui::Application::isRunning()) ui::Application::shared().activateIgnoringOtherApps();
}

void hideBlockingWindow() {
  auto wc = mainWindowControllerObj();
  if (wc && wc->isWindowLoaded())
    if (ui::Window* window = wc->window()) window->setIsVisible(false);
}

}  // namespace

void ViewController::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("ViewController");
  boxContainer = std::make_shared<ui::Box>();
  boxContainer->setIdentifier("boxContainer");
  root->addSubview(boxContainer);
  addConstraints(*root, *boxContainer);
  containerView = ui::View::make();
  containerView->setIdentifier("containerView");
  root->addSubview(containerView);
  addConstraints(*root, *containerView);
  btnAbort = ui::Button::make("Abort");
  btnAbort->setIdentifier("btnAbort");
  btnAbort->setHidden(true);
  root->addSubview(btnAbort);
  lblMessage = ui::TextField::label("");
  lblMessage->setIdentifier("lblMessage");
  root->addSubview(lblMessage);
  setView(std::move(root));
}

void ViewController::viewDidLoad() {
  lblMessage->setStringValue("OK - Stay focused throughout the day!");
  lblMessage->setHidden(true);
  auto common = configjson.find("common");
  if (common != configjson.end() && common->is_object()) {
    auto text = common->find("stayFocusedText");
    if (text != common->end() && text->is_string()) lblMessage->setStringValue(text->get<std::string>());
  }
  isMainWindowLodded = true;
}

void ViewController::removeSubViews() {
  (void)view();
  std::vector<std::shared_ptr<ui::View>> subviews = containerView->subviews();
  for (const auto& sub : subviews) sub->removeFromSuperview();
}

void ViewController::showInContainer(ui::ViewController* screen) {
  if (!screen) return;
  const std::shared_ptr<ui::View>& screenView = screen->view();
  containerView->addSubview(screenView);
  addConstraints(*containerView, *screenView);
}

void ViewController::showFirstTimeVc() {
  (void)view();
  addLog("Showing first time welcome activity.");
  btnAbort->setHidden(true);
  removeSubViews();
  showInContainer(firstViewControllerObj().get());
  currentState = CURRENTSTATE::_BREATHING_;
  currentAction = ACTION::_READY_;
  activateApplication();
}

void ViewController::showAllMorningHabits() {
  (void)view();
  addLog("Showing morning habits.");
  lastShownRandomChoiceDic.clear();
  isPromptToRememberHabitShowedInLastHabit = false;
  btnAbort->setHidden(false);
  removeSubViews();
  currentState = CURRENTSTATE::_MORNING_HABIT_;
  currentAction = ACTION::_READY_;
  showInContainer(firstViewControllerObj().get());
  activateApplication();
}

void ViewController::showAllEveningHabits() {
  (void)view();
  addLog("Initiate and run Evening Habits.");
  btnAbort->setHidden(false);
  removeSubViews();
  currentState = CURRENTSTATE::_EVENING_HABIT_;
  currentAction = ACTION::_READY_;
  showInContainer(firstViewControllerObj().get());
  activateApplication();
  writeEveningRoutineDate();
  storeNextStartTime(kUserdefaultsEveningHabitsShowedTillDate);
}

void ViewController::showFocusSummaryView() {
  (void)view();
  addLog("Showing Focus Summary");
  btnAbort->setHidden(true);
  removeSubViews();
  showInContainer(focusSummaryVcObj().get());
  currentState = CURRENTSTATE::_FOCUS_SUMMARY_;
  storeNextStartTime(kUserdefaultsFocusSummaryShowedTillDate);
}

void ViewController::shutOffMac() {
  (void)view();
  isHabitAlreadyShowed = false;
  if (currentState == CURRENTSTATE::_SHUTOFFMAC_) return;
  addLog("Showing Shut Off screen.");
  btnAbort->setHidden(true);
  removeSubViews();
  showInContainer(shutOffTimeVcObj().get());
  currentState = CURRENTSTATE::_SHUTOFFMAC_;
  stopBreakTimer();
  activateApplication();
}

void ViewController::unlockMachine() {
  (void)view();
  addLog("current unlockMachine called");
  lblMessage->setHidden(true);
  hideBlockingWindow();
  hideBlankWindowInSecondaryMonitor();
  setActivityTimer();
  if (isFirstRun) {
    if (AppDelegate* d = appdelegate()) d->setBackgroundThreadTimer();
    isFirstRun = false;
  }
}

void ViewController::stopBreakTimer() {
  if (breakTimer) breakTimer->invalidate();
  breakTimer.reset();
}

void ViewController::setActivityTimer() {
  addLog("Break Activity Timer reset Done.");
  if (arrAllbreakActivities.empty()) return;
  // Replaced here, on the main queue: the old one never fires after this.
  stopBreakTimer();
  breakTimer = os::scheduledTimerOnNewThread(
      static_cast<double>(breakAfterMinutes * 60), false,
      [](os::Timer&) {
        os::DispatchQueue::main().async([] {
          if (auto vc = mainViewControllerObj()) vc->startBreakActivities();
        });
      },
      "breakTimer");
}

void ViewController::startBreakActivities() {
  // The break itself (its gates, choice and screens) belongs to the routine runner.
}

void ViewController::closeShutOffScreen() {
  (void)view();
  btnAbort->setHidden(true);
  removeSubViews();
  currentState = CURRENTSTATE::_NOTHING_;
  hideBlockingWindow();
  hideBlankWindowInSecondaryMonitor();
}

void ViewController::emergencyStartDone() {
  closeShutOffScreen();
  storeNextStartTime(kUserdefaultsShutdownAborted);
}

void ViewController::disableApp() {
  addLog("App Deactivated by user (Aborted)");
  os::UserDefaults& defaults = os::Host::current().defaults();
  defaults.set(kUserdefaultsIsAppEnabled, os::Value::boolean(false));
  if (lastCurrentState == CURRENTSTATE::_MORNING_HABIT_) {
    defaults.set(kUserdefaultsShowPomodoroView, os::Value::boolean(true));
  } else {
    defaults.remove(kUserdefaultsShowPomodoroView);
  }
  if (AppDelegate* d = appdelegate()) d->quitAndRestartApp();
}

}  // namespace app
