#include "app/shared/controllers.h"

#include <mutex>
#include <utility>
#include <vector>

#include "app/controls/commonWindowController.h"
#include "app/focus/abortingFocusModeVc.h"
#include "app/focus/discourageDefaultFocusVc.h"
#include "app/focus/focusCompletedVc.h"
#include "app/focus/focusSummaryVc.h"
#include "app/focus/pomodoroVc.h"
#include "app/focus/pomodoroWindowController.h"
#include "app/focus/startingFocusModeVc.h"
#include "app/leaving/abortDoneVc.h"
#include "app/leaving/abortingCantHandleVc.h"
#include "app/leaving/abortingConfirmVc.h"
#include "app/leaving/abortingCountDownVc.h"
#include "app/leaving/enterPasswordVc.h"
#include "app/leaving/quitCountDownVc.h"
#include "app/leaving/quittingConfirmVc.h"
#include "app/leaving/shutOffTimeVc.h"
#include "app/main_storyboard.h"
#include "app/preferences/addFocusTypeVc.h"
#include "app/preferences/addWebUrlVc.h"
#include "app/preferences/preferencesWindowController.h"
#include "app/routine/ViewController.h"
#include "app/routine/firstViewController.h"
#include "app/routine/logQuantityVc.h"
#include "app/routine/mainWindowController.h"
#include "app/routine/rememberNextHabitVc.h"
#include "app/routine/thirdVc.h"
#include "app/routine/timerViewcontroller.h"
#include "app/shared/debug_log.h"
#include "app/shared/state.h"
#include "app/shell/menuViewController.h"
#include "platform/ui/application.h"
#include "platform/ui/color.h"
#include "platform/ui/event.h"
#include "platform/ui/window.h"

namespace app {

namespace {

// Recursive: a controller's construction may ask for another controller.
std::recursive_mutex& creationLock() {
  static std::recursive_mutex m;
  return m;
}

template <class T>
std::shared_ptr<T> madeOnce(LazyController<T>& slot, const char* scene) {
  std::lock_guard lock(creationLock());
  if (!slot.made) {
    slot.made = true;
    slot.value = mainStoryboard().instantiateController<T>(scene);
  }
  return slot.value;
}

template <class T>
std::shared_ptr<T> storedOrMade(std::shared_ptr<T>& slot, const char* scene) {
  std::lock_guard lock(creationLock());
  if (!slot) slot = mainStoryboard().instantiateController<T>(scene);
  return slot;
}

}  // namespace

void activateApplication() {
  if (ui::Application::isRunning()) ui::Application::shared().activateIgnoringOtherApps();
}

ScreenControllers& screenControllers() {
  static ScreenControllers s;
  return s;
}

void resetScreenControllers() {
  ScreenControllers old;
  {
    std::lock_guard lock(creationLock());
    std::swap(old, screenControllers());
  }
  // `old` goes here, outside the lock: controllers' destructors may run code of their own.
}

#define QV_MADE_ONCE(Class, name) \
  std::shared_ptr<Class> name() { return madeOnce(screenControllers().name, #Class); }
QV_MADE_ONCE(mainWindowController, mainWindowControllerObj)
QV_MADE_ONCE(ViewController, mainViewControllerObj)
QV_MADE_ONCE(firstViewController, firstViewControllerObj)
QV_MADE_ONCE(timerViewcontroller, timerViewcontrollerObj)
QV_MADE_ONCE(thirdVc, thirdVcObj)
QV_MADE_ONCE(logQuantityVc, logQuantityVcObj)
QV_MADE_ONCE(shutOffTimeVc, shutOffTimeVcObj)
QV_MADE_ONCE(enterPasswordVc, enterPasswordVcObj)
QV_MADE_ONCE(abortingCountDownVc, abortingCountDownVcObj)
QV_MADE_ONCE(abortingConfirmVc, abortingConfirmVcObj)
QV_MADE_ONCE(abortingCantHandleVc, abortingCantHandleVcObj)
QV_MADE_ONCE(abortDoneVc, abortDoneVcObj)
QV_MADE_ONCE(focusSummaryVc, focusSummaryVcObj)
QV_MADE_ONCE(menuViewController, menuViewControllerObj)
QV_MADE_ONCE(preferencesWindowController, preferencesWindowControllerObj)
QV_MADE_ONCE(addWebUrlVc, addWebUrlVcObj)
QV_MADE_ONCE(addFocusTypeVc, addFocusTypeVcObj)
QV_MADE_ONCE(pomodoroWindowController, pomodoroWindowControllerObj)
QV_MADE_ONCE(pomodoroVc, pomodoroVcObj)
QV_MADE_ONCE(focusCompletedVc, focusCompletedVcObj)
QV_MADE_ONCE(commonWindowController, startingFocusWindowControllerObj)
QV_MADE_ONCE(startingFocusModeVc, startingFocusModeVcObj)
QV_MADE_ONCE(abortingFocusModeVc, abortingFocusModeVcObj)
#undef QV_MADE_ONCE

std::shared_ptr<commonWindowController> getQuittingWindowObject() {
  return storedOrMade(quittingWcObj, "commonWindowController");
}

std::shared_ptr<quitCountDownVc> getQuittingCountDownVcObject() {
  return storedOrMade(quitCountDownVcObj, "quitCountDownVc");
}

std::shared_ptr<discourageDefaultFocusVc> getDiscourageDefaultFocusVcObject() {
  return storedOrMade(discourageDefaultFocusVcObj, "discourageDefaultFocusVc");
}

std::shared_ptr<quittingConfirmVc> getQuittingConfirmVcObject() {
  return storedOrMade(quittingConfirmVcObj, "quittingConfirmVc");
}

std::shared_ptr<commonWindowController> getEndFocusModeWindowControllerObj() {
  std::shared_ptr<commonWindowController> made;
  {
    std::lock_guard lock(creationLock());
    if (endingFocusWindowControllerObj) return endingFocusWindowControllerObj;
    made = mainStoryboard().instantiateController<commonWindowController>("commonWindowController");
    endingFocusWindowControllerObj = made;
  }
  if (made)
    if (ui::Window* w = made->window()) w->setLevelKey(ui::WindowLevelKey::popUpMenu);
  return made;
}

std::shared_ptr<rememberNextHabitVc> getRememberNextHabitVcObj() {
  return storedOrMade(rememberNextHabitVcObj, "rememberNextHabitVc");
}

void showStartingFocusMode(int64_t focusModeIndex, const std::string& focusType) {
  addLog("Showing Starting Focus Mode view");
  auto screen = startingFocusModeVcObj();
  if (auto wc = startingFocusWindowControllerObj()) {
    wc->setContentViewController(screen);
    wc->showWindow();
  }
  if (screen) screen->ResetData(focusModeIndex, focusType);
  activateApplication();
}

void showAbortingFocusModeVc() {
  addLog("Showing Abort focus mode view");
  auto screen = abortingFocusModeVcObj();
  if (auto wc = startingFocusWindowControllerObj()) {
    wc->setContentViewController(screen);
    wc->showWindow();
  }
  if (screen) screen->ResetData();
  activateApplication();
}

void resetPomodoroVcFocusListIfNeeded() {
  if (!isPomodoroWindowLodded) return;
  auto wc = pomodoroWindowControllerObj();
  if (!wc) return;
  ui::Window* w = wc->window();
  if (!w || !w->isVisible()) return;
  auto screen = pomodoroVcObj();
  if (!screen || wc->contentViewController() != screen) return;
  screen->reFillFocusTypeList();
}

void hideBlankWindowInSecondaryMonitor() {
  // A copy: ordering out runs the screens' disappear hooks.
  std::vector<std::shared_ptr<ui::Window>> windows = arrWindows;
  for (const auto& w : windows) {
    if (!w) continue;
    w->orderOut();
    if (ui::WindowController* wc = w->windowController()) wc->setWindow(nullptr);
  }
  arrWindows.clear();
}

std::shared_ptr<ui::Window> resetWin(std::shared_ptr<ui::Window> window) {
  if (!window) return window;
  window->collectionBehavior = ui::CollectionBehavior::canJoinAllSpaces;
  window->setLevelKey(ui::WindowLevelKey::maximumWindow);
  window->canHide = false;
  window->excludedFromWindowsMenu = true;
  window->hidesOnDeactivate = false;
  window->discardCursorRects();
  window->discardEvents(ui::EventMask::any);
  window->orderBack();
  window->isRestorable = false;
  window->animationBehavior = ui::AnimationBehavior::none;
  window->backgroundColor = ui::Color::clear();
  return window;
}

}  // namespace app
