// The blocking window's keyboard: Return / keypad Enter press the showing screen's main button (the
// routine's, the day's summary's Continue, the shut-off screen's Get access now; the last two never
// under the password gate), and Control-Shift-Command-Escape is the way out of a covered screen: it
// arms the break timer, leaves a day's screen (a routine, a break, an abort) for the ordinary state
// and, on the first run, starts the scheduler, as the unlocks would; at night it postpones the
// night to the next start time, as the emergency unlock does, on every screen of the night. The chord comes
// by the display server's grab (a hot key) and, where that is refused, by the key monitor. Every event is
// passed on but a Return that pressed a button.
#include <algorithm>
#include <string>

#include "app/focus/focusSummaryVc.h"
#include "app/leaving/enterPasswordVc.h"
#include "app/leaving/shutOffTimeVc.h"
#include "app/routine/ViewController.h"
#include "app/routine/firstViewController.h"
#include "app/routine/logQuantityVc.h"
#include "app/routine/mainWindowController.h"
#include "app/routine/rememberNextHabitVc.h"
#include "app/routine/routine_runner.h"
#include "app/routine/thirdVc.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "app/shared/time_of_day.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"
#include "platform/ui/application.h"
#include "platform/ui/event.h"
#include "platform/ui/window.h"

namespace app {
namespace {

constexpr uint64_t kEmergencyChord =
    ui::ModifierFlags::command | ui::ModifierFlags::shift | ui::ModifierFlags::control;

bool hasSubview(const ui::View& parent, const ui::ViewController& child) {
  if (!child.isViewLoaded()) return false;
  // A loaded controller's view() does not load again.
  const auto& view = const_cast<ui::ViewController&>(child).view();
  const auto& subs = parent.subviews();
  return std::find(subs.begin(), subs.end(), view) != subs.end();
}

// What the handler reads of the runner's screens, gathered once per key press.
struct Screens {
  std::shared_ptr<ViewController> main = mainViewControllerObj();
  std::shared_ptr<firstViewController> first = firstViewControllerObj();
  std::shared_ptr<thirdVc> third = thirdVcObj();
  std::shared_ptr<logQuantityVc> quantity = logQuantityVcObj();
  std::shared_ptr<focusSummaryVc> summary = focusSummaryVcObj();
  std::shared_ptr<shutOffTimeVc> shutOff = shutOffTimeVcObj();

  bool showing(const ui::ViewController* vc) const {
    return vc && main && main->containerView && hasSubview(*main->containerView, *vc);
  }
  bool quantityUp() const {
    return quantity && main && main->isViewLoaded() && hasSubview(*main->view(), *quantity);
  }
  // The password gate lies over the blocking window: the keys are its own.
  bool gateUp() const {
    std::shared_ptr<enterPasswordVc> gate = enterPasswordVcObj();
    return gate && main && main->isViewLoaded() && hasSubview(*main->view(), *gate);
  }
  bool quantityTyped() const {
    return quantity && quantity->textFieldCount && !quantity->textFieldCount->stringValue().empty();
  }
};

bool isRoutineState(CURRENTSTATE s, bool withActivity) {
  switch (s) {
    case CURRENTSTATE::_MORNING_HABIT_:
    case CURRENTSTATE::_EVENING_HABIT_:
    case CURRENTSTATE::_BREATHING_:
      return true;
    case CURRENTSTATE::_ACTIVITY_:
      return withActivity;
    default:
      return false;
  }
}

// Return on the blocking window: the showing screen's main button, by the table of the keyboard's
// rules; true when one was pressed.
bool pressShowingMainButton() {
  void* sender = &ui::Application::shared();
  Screens screens;
  const bool thirdShowing = screens.showing(screens.third.get());
  const bool quantityUp = screens.quantityUp();
  const bool quantityReady = quantityUp && screens.quantityTyped();

  if (currentState == CURRENTSTATE::_SHUTOFFMAC_) {
    if (!arrAllEveningHabits.empty() && quantityReady) {
      screens.quantity->btnOkClicked(sender);
      return true;
    }
    if (!quantityUp && !screens.gateUp() && screens.showing(screens.shutOff.get()) &&
        screens.shutOff->btnGetAccessNow && !screens.shutOff->btnGetAccessNow->isHidden()) {
      screens.shutOff->btnGetAccessNowClicked(sender);
      return true;
    }
    return false;
  }
  if (currentState == CURRENTSTATE::_FOCUS_SUMMARY_) {
    if (screens.gateUp() || !screens.showing(screens.summary.get())) return false;
    screens.summary->btnContinueClicked(sender);
    return true;
  }

  if (currentAction == ACTION::_READY_) {
    if (isRoutineState(currentState, false)) {
      if (!screens.showing(screens.first.get()) || screens.first->isTimerGoingOn) return false;
      screens.first->btnStartFirstHabitClicked(sender);
      return true;
    }
    if (currentState != CURRENTSTATE::_ACTIVITY_ || !thirdShowing) return false;
    if (quantityReady) {
      screens.quantity->btnOkClicked(sender);
      return true;
    }
    if (quantityUp) return false;
    screens.third->btnMainClicked(sender);
    return true;
  }

  if (currentAction != ACTION::_FINISHED_ || !isRoutineState(currentState, true) || !thirdShowing)
    return false;
  if (quantityUp) {
    if (!quantityReady) return false;
    screens.quantity->btnOkClicked(sender);
    return true;
  }
  if (screens.third->boxBg && !screens.third->boxBg->isHidden()) {
    screens.third->btnMainClicked(sender);
    return true;
  }
  if (rememberNextHabitVcObj && screens.third->isViewLoaded() &&
      hasSubview(*screens.third->view(), *rememberNextHabitVcObj) &&
      rememberNextHabitVcObj->btnStartNextHabit && !rememberNextHabitVcObj->btnStartNextHabit->isHidden()) {
    rememberNextHabitVcObj->btnStartNextHabitClicked(sender);
    return true;
  }
  return false;
}

}  // namespace

void AppDelegate::stopChordPressed() {
  if (isBlockingWindowVisible()) {
    abortAllProcess();
    auto vc = mainViewControllerObj();
    if (isShutOffTimeGoing()) {
      // At night it is the night's way out, whichever of its screens shows: the night is postponed
      // to the next start time, as the emergency unlock does.
      if (vc) vc->emergencyStartDone();
    } else {
      hideBlockingWindow();
      enterStateAfterStopChord();
    }
    // Taken away, neither the morning nor an abort holds breaks back; like an unlock, the break
    // timer is armed (a routine's start stopped it, and nothing else would arm it before the next
    // day).
    if (vc) vc->setActivityTimer();
  }
  hideBlankWindowInSecondaryMonitor();
  // The welcome's unlock would have started the scheduler; hidden this way, nothing else will.
  if (isFirstRun) {
    setBackgroundThreadTimer();
    isFirstRun = false;
  }
}

const ui::Event* AppDelegate::keyDownMonitor(const ui::Event& event) {
  if (event.type != ui::EventType::keyDown) return &event;
  // Never the key code: what a person types (a password) must not reach the output or the journal.
  os::Host::current().console().print("Local monitor keyDown");

  if (event.keyCode == ui::KeyCode::escape) {
    if ((event.modifierFlags & kEmergencyChord) == kEmergencyChord) stopChordPressed();
    return &event;
  }

  if (event.keyCode != ui::KeyCode::returnKey && event.keyCode != ui::KeyCode::keypadEnter) return &event;
  if (!isBlockingWindowVisible()) return &event;

  // Pressed, the key has done its work: passed on, it would reach the screen the press brought up
  // (the password gate's OK under the shut-off screen's Get access now).
  return pressShowingMainButton() ? nullptr : &event;
}

}  // namespace app
