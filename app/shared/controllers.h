#pragma once
// The screen controllers of the "Main" storyboard, at most one of each per program instance, and
// the window operations shared by several screens. The variables, accessors and getters are
// expanded from the one list in screen_list.h; they are made at the top of the program
// (main_storyboard.cpp), which alone knows every screen's class.
//
// Promises:
//  - Each made-once accessor makes its controller on its first call, exactly once (also when that
//    call comes from a background thread), from the scene of the same name ("commonWindowController"
//    for the focus start window); it stays nullptr when the scene is not of the class. Later calls
//    return the same controller.
//  - The on-demand variables stay empty until their get...() function runs: a getter returns the
//    controller there, else makes and stores it (a new "commonWindowController" for each of the
//    two windows). The end-of-focus window gets the pop-up-menu level once, when its controller is
//    made. selectJsonVcObj, focusPreferencesVcObj and blockedUrlsVcObj are stored by those screens
//    themselves.
//  - They are program state: resetProgramState() drops every one of them, so a relaunch starts
//    with none made.
//  - Everything but the first-use creation runs on the main queue.
#include <cstdint>
#include <memory>
#include <string>

#include "app/shared/screen_list.h"

namespace ui {
class ViewController;
class Window;
}  // namespace ui

namespace app {

#define QV_SCREEN_FWD_madeOnce(cls, var, getter, hook) class cls;
#define QV_SCREEN_FWD_onDemand(cls, var, getter, hook) class cls;
#define QV_SCREEN_FWD_scene(cls, var, getter, hook) class cls;
#define QV_SCREEN_FWD_window(cls, var, getter, hook)
#define QV_SCREEN_FWD_windowOnDemand(cls, var, getter, hook)
#define QV_SCREEN_FWD_selfStored(cls, var, getter, hook)
#define QV_SCREEN_PREFIX QV_SCREEN_FWD_
QV_SCREEN_LIST(QV_SCREEN_EXPAND_ENTRY)
#undef QV_SCREEN_PREFIX

template <class T>
struct LazyController {
  std::shared_ptr<T> value;
  bool made = false;
};

// Every controller of one program instance.
struct ScreenControllers {
#define QV_SCREEN_SLOT_madeOnce(cls, var, getter, hook) LazyController<cls> var;
#define QV_SCREEN_SLOT_onDemand(cls, var, getter, hook) std::shared_ptr<cls> var;
#define QV_SCREEN_SLOT_scene(cls, var, getter, hook)
#define QV_SCREEN_SLOT_window(cls, var, getter, hook) LazyController<cls> var;
#define QV_SCREEN_SLOT_windowOnDemand(cls, var, getter, hook) std::shared_ptr<cls> var;
#define QV_SCREEN_SLOT_selfStored(cls, var, getter, hook) std::shared_ptr<ui::ViewController> var;
#define QV_SCREEN_PREFIX QV_SCREEN_SLOT_
  QV_SCREEN_LIST(QV_SCREEN_EXPAND_ENTRY)
#undef QV_SCREEN_PREFIX
};

ScreenControllers& screenControllers();

// The accessors, the variables that start empty and their getters.
#define QV_SCREEN_DECL_madeOnce(cls, var, getter, hook) std::shared_ptr<cls> var();
#define QV_SCREEN_DECL_window(cls, var, getter, hook) std::shared_ptr<cls> var();
#define QV_SCREEN_DECL_onDemand(cls, var, getter, hook)       \
  inline std::shared_ptr<cls>& var = screenControllers().var; \
  std::shared_ptr<cls> getter();
#define QV_SCREEN_DECL_windowOnDemand QV_SCREEN_DECL_onDemand
#define QV_SCREEN_DECL_scene(cls, var, getter, hook)
#define QV_SCREEN_DECL_selfStored(cls, var, getter, hook) \
  inline std::shared_ptr<ui::ViewController>& var = screenControllers().var;
#define QV_SCREEN_PREFIX QV_SCREEN_DECL_
QV_SCREEN_LIST(QV_SCREEN_EXPAND_ENTRY)
#undef QV_SCREEN_PREFIX

// Brings the application to the front, ignoring other applications (nothing while none runs).
void activateApplication();
// Orders out every cover window of arrWindows, detaches each from its window controller, and
// empties arrWindows.
void hideBlankWindowInSecondaryMonitor();
// Prepares a new cover window: every space, the maximum-window level, cannot be hidden, out of
// the windows menu, stays on deactivation, cursor rects and events discarded, ordered to the back
// of its level (so shown), not restorable, no animation, clear background. Returns the window.
std::shared_ptr<ui::Window> resetWin(std::shared_ptr<ui::Window> window);

// The focus window's screens, which the status menu's focus rows open; the focus subsystem makes
// them (app/focus/focus_windows.cpp).
//
// Logs "Showing Starting Focus Mode view", puts the focus start screen into the focus window and
// shows it, then resets the screen for this focus type, then activates the application. A step
// whose controller is missing is skipped; the activation always happens.
void showStartingFocusMode(int64_t focusModeIndex, const std::string& focusType);
// The same with "Showing Abort focus mode view" and the focus abort screen, in the same window.
void showAbortingFocusModeVc();
// Refills the Pomodoro screen's focus-type list, only while the Pomodoro window has loaded, is
// visible and shows that screen.
void resetPomodoroVcFocusListIfNeeded();

}  // namespace app
