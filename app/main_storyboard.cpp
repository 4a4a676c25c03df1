#include "app/main_storyboard.h"

#include <memory>
#include <mutex>

#include "app/controls/blankController.h"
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
#include "app/shell/menuViewController.h"

namespace app {

namespace {
template <class T>
void scene(ui::Storyboard& storyboard, const char* identifier) {
  storyboard.registerScene(identifier, [] { return std::make_shared<T>(); });
}
}  // namespace

void registerMainStoryboard() {
  ui::Storyboard& s = ui::Storyboard::named("Main");
  scene<mainWindowController>(s, "mainWindowController");
  scene<ViewController>(s, "ViewController");
  scene<firstViewController>(s, "firstViewController");
  scene<timerViewcontroller>(s, "timerViewcontroller");
  scene<thirdVc>(s, "thirdVc");
  scene<logQuantityVc>(s, "logQuantityVc");
  scene<rememberNextHabitVc>(s, "rememberNextHabitVc");
  scene<shutOffTimeVc>(s, "shutOffTimeVc");
  scene<enterPasswordVc>(s, "enterPasswordVc");
  scene<abortingCountDownVc>(s, "abortingCountDownVc");
  scene<abortingConfirmVc>(s, "abortingConfirmVc");
  scene<abortingCantHandleVc>(s, "abortingCantHandleVc");
  scene<abortDoneVc>(s, "abortDoneVc");
  scene<quitCountDownVc>(s, "quitCountDownVc");
  scene<quittingConfirmVc>(s, "quittingConfirmVc");
  scene<focusSummaryVc>(s, "focusSummaryVc");
  scene<menuViewController>(s, "menuViewController");
  scene<preferencesWindowController>(s, "preferencesWindowController");
  scene<addWebUrlVc>(s, "addWebUrlVc");
  scene<addFocusTypeVc>(s, "addFocusTypeVc");
  scene<pomodoroWindowController>(s, "pomodoroWindowController");
  scene<pomodoroVc>(s, "pomodoroVc");
  scene<focusCompletedVc>(s, "focusCompletedVc");
  scene<startingFocusModeVc>(s, "startingFocusModeVc");
  scene<abortingFocusModeVc>(s, "abortingFocusModeVc");
  scene<discourageDefaultFocusVc>(s, "discourageDefaultFocusVc");
  scene<commonWindowController>(s, "commonWindowController");
  scene<blankController>(s, "blankController");
}

ui::Storyboard& mainStoryboard() {
  static std::once_flag once;
  std::call_once(once, registerMainStoryboard);
  return ui::Storyboard::named("Main");
}

}  // namespace app
