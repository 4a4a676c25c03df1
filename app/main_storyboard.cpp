// The "Main" storyboard and the screen controllers' accessors, both expanded from the one screen
// list: the only file that knows every screen's class; and the focus block, made with its windows.
#include "app/main_storyboard.h"

#include <memory>
#include <mutex>

#include "app/controls/blankController.h"
#include "app/controls/commonWindowController.h"
#include "app/focus/abortingFocusModeVc.h"
#include "app/focus/discourageDefaultFocusVc.h"
#include "app/focus/focusCompletedVc.h"
#include "app/focus/focusSummaryVc.h"
#include "app/focus/focus_windows.h"
#include "app/focus/pomodoroVc.h"
#include "app/focus/pomodoroWindowController.h"
#include "app/focus/startingFocusModeVc.h"
#include "app/leaving/abortDoneVc.h"
#include "app/leaving/abort_road.h"
#include "app/leaving/abortingCantHandleVc.h"
#include "app/leaving/abortingConfirmVc.h"
#include "app/leaving/abortingCountDownVc.h"
#include "app/leaving/enterPasswordVc.h"
#include "app/leaving/quitCountDownVc.h"
#include "app/leaving/quittingConfirmVc.h"
#include "app/leaving/shutOffTimeVc.h"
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
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "app/shell/menuViewController.h"
#include "platform/ui/window.h"

namespace app {

namespace {

// The general case needs a default constructor. A controller that takes arguments gets a
// specialisation, which has to stand above scene, where the template is used.
template <class T>
std::shared_ptr<T> made() {
  return std::make_shared<T>();
}
// The blocking window is handed what the subsystems above it take over.
template <>
std::shared_ptr<ViewController> made<ViewController>() {
  // The hand-overs are passed as plain pointers, so the objects behind them have to outlive the
  // controller; shutOffHandOver, for one, returns a static.
  return std::make_shared<ViewController>(BlockingWindowHandOvers{
      .abort = &abortHandOver(), .shutOff = &shutOffHandOver(), .summary = &summaryHandOver()});
}

// Registers a factory, not a controller: made<T>() runs each time the scene is instantiated.
template <class T>
void scene(ui::Storyboard& storyboard, const char* identifier) {
  storyboard.registerScene(identifier, [] { return made<T>(); });
}

// The flag is kept apart from the pointer, so an instantiation that yields null is remembered and
// not tried again. storedOrMade differs here: it tries again for as long as its slot is empty.
template <class T>
std::shared_ptr<T> madeOnce(LazyController<T>& slot, const char* sceneName) {
  // Without the lock, two threads asking for the first time could each make a controller.
  std::lock_guard lock(madeOnceLock());
  if (!slot.made) {
    slot.made = true;
    slot.value = mainStoryboard().instantiateController<T>(sceneName);
  }
  return slot.value;
}

// The hook runs outside the lock, once, on the controller just made.
template <class T>
std::shared_ptr<T> storedOrMade(std::shared_ptr<T>& slot, const char* sceneName, void (*made)(T&) = nullptr) {
  // Holds its own reference, so the hook and the return value do not depend on the slot once the
  // lock is released.
  std::shared_ptr<T> fresh;
  {
    std::lock_guard lock(madeOnceLock());
    if (slot) return slot;
    // The slot is filled before the hook runs, so a hook that asks for this controller gets the
    // same one and not a second.
    fresh = slot = mainStoryboard().instantiateController<T>(sceneName);
  }
  if (fresh && made) made(*fresh);
  return fresh;
}

// A null with the hook's exact type; passed as the hook, it makes storedOrMade skip the call.
constexpr void (*noHook)(commonWindowController&) = nullptr;
void atPopUpMenuLevel(commonWindowController& wc) {
  if (ui::Window* w = wc.window()) w->setLevelKey(ui::WindowLevelKey::popUpMenu);
}

}  // namespace

void registerMainStoryboard() {
  // Fetched by name and not through mainStoryboard(), which is still inside its call_once when it
  // calls this function.
  ui::Storyboard& s = ui::Storyboard::named("Main");
// The class name is both the type made and the scene's identifier: shutOffTimeVc is registered as
// "shutOffTimeVc". The other three arguments play no part in registering.
#define QV_SCREEN_REG_madeOnce(cls, var, getter, hook) scene<cls>(s, #cls);
#define QV_SCREEN_REG_onDemand QV_SCREEN_REG_madeOnce
#define QV_SCREEN_REG_scene QV_SCREEN_REG_madeOnce
// Window entries register nothing under their own names, since their accessors below instantiate
// the shared "commonWindowController" scene.
#define QV_SCREEN_REG_window(cls, var, getter, hook)
#define QV_SCREEN_REG_windowOnDemand(cls, var, getter, hook)
#define QV_SCREEN_REG_selfStored(cls, var, getter, hook)
// Selects the macro family for this expansion of the list. It is undefined afterwards so that the
// accessors can expand the same list with the QV_SCREEN_DEF_ family. A new kind of entry needs a
// macro in both.
#define QV_SCREEN_PREFIX QV_SCREEN_REG_
  QV_SCREEN_LIST(QV_SCREEN_EXPAND_ENTRY)
#undef QV_SCREEN_PREFIX
}

// The block is made with the windows it opens and closes, as the blocking window with its hand-overs.
FocusBlock& focusBlock() {
  // The check and the creation happen under one lock, so callers on different threads get the same
  // block. The reference stays valid as long as programState() keeps it.
  std::lock_guard lock(madeOnceLock());
  std::shared_ptr<FocusBlock>& block = programState().focusBlock;
  if (!block) block = std::make_shared<FocusBlock>(&focusBlockWindows());
  return *block;
}

ui::Storyboard& mainStoryboard() {
  // call_once makes concurrent first callers wait until the scenes are registered, so none of them
  // sees a half-filled storyboard.
  static std::once_flag once;
  std::call_once(once, registerMainStoryboard);
  return ui::Storyboard::named("Main");
}

// Defines a function named after var, with its slot in the member of the same name in
// screenControllers().
#define QV_SCREEN_DEF_madeOnce(cls, var, getter, hook) \
  std::shared_ptr<cls> var() { return madeOnce(screenControllers().var, #cls); }
#define QV_SCREEN_DEF_window(cls, var, getter, hook) \
  std::shared_ptr<cls> var() { return madeOnce(screenControllers().var, "commonWindowController"); }
// Here var is itself the stored pointer and getter names the function. Once var is cleared, the
// next call makes a new controller.
#define QV_SCREEN_DEF_onDemand(cls, var, getter, hook) \
  std::shared_ptr<cls> getter() { return storedOrMade(var, #cls); }
#define QV_SCREEN_DEF_windowOnDemand(cls, var, getter, hook) \
  std::shared_ptr<cls> getter() { return storedOrMade(var, "commonWindowController", hook); }
// Scene entries are registered above but get no accessor, and selfStored entries get neither. The
// empty macros let the list expand over them.
#define QV_SCREEN_DEF_scene(cls, var, getter, hook)
#define QV_SCREEN_DEF_selfStored(cls, var, getter, hook)
#define QV_SCREEN_PREFIX QV_SCREEN_DEF_
QV_SCREEN_LIST(QV_SCREEN_EXPAND_ENTRY)
#undef QV_SCREEN_PREFIX

}  // namespace app
