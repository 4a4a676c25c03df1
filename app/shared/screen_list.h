#pragma once
// The screens of the "Main" storyboard, listed once: the storyboard's registrations, the
// program's controller variables with their accessors and reset, and the tests' table are all
// expanded from this list. A new screen is one line here and its include in main_storyboard.cpp.
//
// X(kind, class, variable, getter, made hook); the kinds:
//   madeOnce  the scene of the class's name, made on the variable's first call (the variable is
//             the accessor function)
//   onDemand  the scene of the class's name, stored in the variable by its getter
//   scene     a scene with no variable of its own
//   window    a "commonWindowController" made on the variable's first call
//   windowOnDemand  a "commonWindowController" stored in the variable by its getter; the made hook
//             runs once on the new controller
//   selfStored  a ui::ViewController variable the screen stores itself
// Unused columns are `_`.
#define QV_SCREEN_LIST(X)                                                                                  \
  X(madeOnce, mainWindowController, mainWindowControllerObj, _, _)                                         \
  X(madeOnce, ViewController, mainViewControllerObj, _, _)                                                 \
  X(madeOnce, firstViewController, firstViewControllerObj, _, _)                                           \
  X(madeOnce, timerViewcontroller, timerViewcontrollerObj, _, _)                                           \
  X(madeOnce, thirdVc, thirdVcObj, _, _)                                                                   \
  X(madeOnce, logQuantityVc, logQuantityVcObj, _, _)                                                       \
  X(madeOnce, shutOffTimeVc, shutOffTimeVcObj, _, _)                                                       \
  X(madeOnce, enterPasswordVc, enterPasswordVcObj, _, _)                                                   \
  X(madeOnce, abortingCountDownVc, abortingCountDownVcObj, _, _)                                           \
  X(madeOnce, abortingConfirmVc, abortingConfirmVcObj, _, _)                                               \
  X(madeOnce, abortingCantHandleVc, abortingCantHandleVcObj, _, _)                                         \
  X(madeOnce, abortDoneVc, abortDoneVcObj, _, _)                                                           \
  X(madeOnce, focusSummaryVc, focusSummaryVcObj, _, _)                                                     \
  X(madeOnce, menuViewController, menuViewControllerObj, _, _)                                             \
  X(madeOnce, preferencesWindowController, preferencesWindowControllerObj, _, _)                           \
  X(madeOnce, addWebUrlVc, addWebUrlVcObj, _, _)                                                           \
  X(madeOnce, addFocusTypeVc, addFocusTypeVcObj, _, _)                                                     \
  X(madeOnce, pomodoroWindowController, pomodoroWindowControllerObj, _, _)                                 \
  X(madeOnce, pomodoroVc, pomodoroVcObj, _, _)                                                             \
  X(madeOnce, focusCompletedVc, focusCompletedVcObj, _, _)                                                 \
  X(window, commonWindowController, startingFocusWindowControllerObj, _, _)                                \
  X(madeOnce, startingFocusModeVc, startingFocusModeVcObj, _, _)                                           \
  X(madeOnce, abortingFocusModeVc, abortingFocusModeVcObj, _, _)                                           \
  X(windowOnDemand, commonWindowController, quittingWcObj, getQuittingWindowObject, noHook)                \
  X(onDemand, quitCountDownVc, quitCountDownVcObj, getQuittingCountDownVcObject, _)                        \
  X(onDemand, discourageDefaultFocusVc, discourageDefaultFocusVcObj, getDiscourageDefaultFocusVcObject, _) \
  X(onDemand, quittingConfirmVc, quittingConfirmVcObj, getQuittingConfirmVcObject, _)                      \
  X(windowOnDemand, commonWindowController, endingFocusWindowControllerObj,                                \
    getEndFocusModeWindowControllerObj, atPopUpMenuLevel)                                                  \
  X(windowOnDemand, commonWindowController, resetWcObj, getResetWindowObject, noHook)                      \
  X(onDemand, enterPasswordVc, resetPasswordVcObj, getResetPasswordVcObject, _)                            \
  X(onDemand, rememberNextHabitVc, rememberNextHabitVcObj, getRememberNextHabitVcObj, _)                   \
  X(selfStored, _, selectJsonVcObj, _, _)                                                                  \
  X(selfStored, _, focusPreferencesVcObj, _, _)                                                            \
  X(selfStored, _, blockedUrlsVcObj, _, _)                                                                 \
  X(scene, commonWindowController, _, _, _)                                                                \
  X(scene, blankController, _, _, _)

#define QV_SCREEN_CAT_(a, b) a##b
#define QV_SCREEN_CAT(a, b) QV_SCREEN_CAT_(a, b)
// Expands the list with one macro per kind: KIND_madeOnce(class, variable, getter, hook), ...
#define QV_SCREEN_EXPAND_ENTRY(kind, cls, var, getter, hook) \
  QV_SCREEN_CAT(QV_SCREEN_PREFIX, kind)(cls, var, getter, hook)
