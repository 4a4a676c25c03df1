#pragma once
// The screen controllers of the "Main" storyboard, at most one of each per program instance, and
// the window operations shared by several screens.
//
// Promises:
//  - Each ...Obj() function makes its controller on its first call, exactly once (also when that
//    call comes from a background thread), from the scene of the same name ("commonWindowController"
//    for the focus start window); it stays nullptr when the scene is not of the class. Later calls
//    return the same controller.
//  - quittingWcObj, quitCountDownVcObj, discourageDefaultFocusVcObj, quittingConfirmVcObj,
//    endingFocusWindowControllerObj and rememberNextHabitVcObj stay empty until their get...()
//    function runs: a getter returns the controller there, else makes and stores it (a new
//    "commonWindowController" for each of the two windows). The end-of-focus window gets the
//    pop-up-menu level once, when its controller is made. selectJsonVcObj, focusPreferencesVcObj
//    and blockedUrlsVcObj are stored by those screens themselves.
//  - resetProgramState() drops every one of them, so a relaunch starts with none made.
//  - Everything but the first-use creation runs on the main queue.
#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class ViewController;
class Window;
}  // namespace ui

namespace app {

class ViewController;
class mainWindowController;
class firstViewController;
class timerViewcontroller;
class thirdVc;
class logQuantityVc;
class rememberNextHabitVc;
class shutOffTimeVc;
class enterPasswordVc;
class abortingCountDownVc;
class abortingConfirmVc;
class abortingCantHandleVc;
class abortDoneVc;
class quitCountDownVc;
class quittingConfirmVc;
class focusSummaryVc;
class menuViewController;
class preferencesWindowController;
class addWebUrlVc;
class addFocusTypeVc;
class pomodoroWindowController;
class pomodoroVc;
class focusCompletedVc;
class startingFocusModeVc;
class abortingFocusModeVc;
class discourageDefaultFocusVc;
class commonWindowController;

// Made on first use.
std::shared_ptr<mainWindowController> mainWindowControllerObj();
std::shared_ptr<ViewController> mainViewControllerObj();
std::shared_ptr<firstViewController> firstViewControllerObj();
std::shared_ptr<timerViewcontroller> timerViewcontrollerObj();
std::shared_ptr<thirdVc> thirdVcObj();
std::shared_ptr<logQuantityVc> logQuantityVcObj();
std::shared_ptr<shutOffTimeVc> shutOffTimeVcObj();
std::shared_ptr<enterPasswordVc> enterPasswordVcObj();
std::shared_ptr<abortingCountDownVc> abortingCountDownVcObj();
std::shared_ptr<abortingConfirmVc> abortingConfirmVcObj();
std::shared_ptr<abortingCantHandleVc> abortingCantHandleVcObj();
std::shared_ptr<abortDoneVc> abortDoneVcObj();
std::shared_ptr<focusSummaryVc> focusSummaryVcObj();
std::shared_ptr<menuViewController> menuViewControllerObj();
std::shared_ptr<preferencesWindowController> preferencesWindowControllerObj();
std::shared_ptr<addWebUrlVc> addWebUrlVcObj();
std::shared_ptr<addFocusTypeVc> addFocusTypeVcObj();
std::shared_ptr<pomodoroWindowController> pomodoroWindowControllerObj();
std::shared_ptr<pomodoroVc> pomodoroVcObj();
std::shared_ptr<focusCompletedVc> focusCompletedVcObj();
std::shared_ptr<commonWindowController> startingFocusWindowControllerObj();
std::shared_ptr<startingFocusModeVc> startingFocusModeVcObj();
std::shared_ptr<abortingFocusModeVc> abortingFocusModeVcObj();

template <class T>
struct LazyController {
  std::shared_ptr<T> value;
  bool made = false;
};

// Every controller of one program instance.
struct ScreenControllers {
  LazyController<mainWindowController> mainWindowControllerObj;
  LazyController<ViewController> mainViewControllerObj;
  LazyController<firstViewController> firstViewControllerObj;
  LazyController<timerViewcontroller> timerViewcontrollerObj;
  LazyController<thirdVc> thirdVcObj;
  LazyController<logQuantityVc> logQuantityVcObj;
  LazyController<shutOffTimeVc> shutOffTimeVcObj;
  LazyController<enterPasswordVc> enterPasswordVcObj;
  LazyController<abortingCountDownVc> abortingCountDownVcObj;
  LazyController<abortingConfirmVc> abortingConfirmVcObj;
  LazyController<abortingCantHandleVc> abortingCantHandleVcObj;
  LazyController<abortDoneVc> abortDoneVcObj;
  LazyController<focusSummaryVc> focusSummaryVcObj;
  LazyController<menuViewController> menuViewControllerObj;
  LazyController<preferencesWindowController> preferencesWindowControllerObj;
  LazyController<addWebUrlVc> addWebUrlVcObj;
  LazyController<addFocusTypeVc> addFocusTypeVcObj;
  LazyController<pomodoroWindowController> pomodoroWindowControllerObj;
  LazyController<pomodoroVc> pomodoroVcObj;
  LazyController<focusCompletedVc> focusCompletedVcObj;
  LazyController<commonWindowController> startingFocusWindowControllerObj;
  LazyController<startingFocusModeVc> startingFocusModeVcObj;
  LazyController<abortingFocusModeVc> abortingFocusModeVcObj;

  // Empty until their getters run.
  std::shared_ptr<commonWindowController> quittingWcObj;
  std::shared_ptr<quitCountDownVc> quitCountDownVcObj;
  std::shared_ptr<discourageDefaultFocusVc> discourageDefaultFocusVcObj;
  std::shared_ptr<quittingConfirmVc> quittingConfirmVcObj;
  std::shared_ptr<commonWindowController> endingFocusWindowControllerObj;
  std::shared_ptr<rememberNextHabitVc> rememberNextHabitVcObj;

  // Stored by the preferences tabs themselves.
  std::shared_ptr<ui::ViewController> selectJsonVcObj;
  std::shared_ptr<ui::ViewController> focusPreferencesVcObj;
  std::shared_ptr<ui::ViewController> blockedUrlsVcObj;
};

ScreenControllers& screenControllers();
// Drops every controller; resetProgramState() calls it.
void resetScreenControllers();

// The variables that start empty, bound once to the one ScreenControllers.
inline std::shared_ptr<commonWindowController>& quittingWcObj = screenControllers().quittingWcObj;
inline std::shared_ptr<quitCountDownVc>& quitCountDownVcObj = screenControllers().quitCountDownVcObj;
inline std::shared_ptr<discourageDefaultFocusVc>& discourageDefaultFocusVcObj =
    screenControllers().discourageDefaultFocusVcObj;
inline std::shared_ptr<quittingConfirmVc>& quittingConfirmVcObj = screenControllers().quittingConfirmVcObj;
inline std::shared_ptr<commonWindowController>& endingFocusWindowControllerObj =
    screenControllers().endingFocusWindowControllerObj;
inline std::shared_ptr<rememberNextHabitVc>& rememberNextHabitVcObj =
    screenControllers().rememberNextHabitVcObj;
inline std::shared_ptr<ui::ViewController>& selectJsonVcObj = screenControllers().selectJsonVcObj;
inline std::shared_ptr<ui::ViewController>& focusPreferencesVcObj = screenControllers().focusPreferencesVcObj;
inline std::shared_ptr<ui::ViewController>& blockedUrlsVcObj = screenControllers().blockedUrlsVcObj;

// The getters of the variables above: the stored controller, else a new one, stored.
std::shared_ptr<commonWindowController> getQuittingWindowObject();
std::shared_ptr<quitCountDownVc> getQuittingCountDownVcObject();
std::shared_ptr<discourageDefaultFocusVc> getDiscourageDefaultFocusVcObject();
std::shared_ptr<quittingConfirmVc> getQuittingConfirmVcObject();
std::shared_ptr<commonWindowController> getEndFocusModeWindowControllerObj();
std::shared_ptr<rememberNextHabitVc> getRememberNextHabitVcObj();

// Brings the application to the front, ignoring other applications (nothing while none runs).
void activateApplication();
// Logs "Showing Starting Focus Mode view", puts the focus start screen into the focus window and
// shows it, then resets the screen for this focus type, then activates the application. A step
// whose controller is missing is skipped; the activation always happens.
void showStartingFocusMode(int64_t focusModeIndex, const std::string& focusType);
// The same with "Showing Abort focus mode view" and the focus abort screen, in the same window.
void showAbortingFocusModeVc();
// Refills the Pomodoro screen's focus-type list, only while the Pomodoro window has loaded, is
// visible and shows that screen.
void resetPomodoroVcFocusListIfNeeded();
// Orders out every cover window of arrWindows, detaches each from its window controller, and
// empties arrWindows.
void hideBlankWindowInSecondaryMonitor();
// Prepares a new cover window: every space, the maximum-window level, cannot be hidden, out of
// the windows menu, stays on deactivation, cursor rects and events discarded, ordered to the back
// of its level (so shown), not restorable, no animation, clear background. Returns the window.
std::shared_ptr<ui::Window> resetWin(std::shared_ptr<ui::Window> window);

}  // namespace app
