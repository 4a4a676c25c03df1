/*
 * Carries an abort from the button press to its end or its cancel. startAbort() saves the state
 * pair being left, pauses a running count and leads to the password gate or the count-down;
 * showAbortScreen() then swaps the abort's screens in and enters _ABORT_. From there on the code
 * reads lastCurrentState and lastCurrentAction, because the current pair no longer tells what was
 * interrupted. The saving must therefore come before the first abort screen. cancelAbort() turns
 * the saved pair into a screen to return to, while the other ends write a statistics row from it.
 */
#include "app/leaving/abort_road.h"

#include <optional>
#include <string>

#include "app/controls/view_extensions.h"
#include "app/leaving/abortDoneVc.h"
#include "app/leaving/abortingCantHandleVc.h"
#include "app/leaving/abortingConfirmVc.h"
#include "app/leaving/abortingCountDownVc.h"
#include "app/leaving/enterPasswordVc.h"
#include "app/routine/ViewController.h"
#include "app/routine/break_choice.h"
#include "app/routine/firstViewController.h"
#include "app/routine/routine_runner.h"
#include "app/routine/thirdVc.h"
#include "app/routine/timerViewcontroller.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/password_store.h"
#include "app/shared/statistics.h"
#include "app/shared/time_of_day.h"
#include "platform/os/host.h"
#include "platform/ui/window.h"

namespace app {

namespace {

bool isRoutine(CURRENTSTATE state) {
  return state == CURRENTSTATE::_MORNING_HABIT_ || state == CURRENTSTATE::_EVENING_HABIT_;
}

// Drops what belonged to the last habit before the list is shown. isFirstTime goes false ahead of
// showScreen(), so the list does not come up as a first showing. The remembered random choices are
// cleared for the morning only.
void showListAgain(ViewController& vc, bool morning) {
  addLog(morning ? "Abort Cancel Showing morning habits." : "Abort Cancel:-Initiate and run Evening Habits.");
  isPromptToRememberHabitShowedInLastHabit = false;
  if (morning) lastShownRandomChoiceDic.clear();
  enterState(morning ? CURRENTSTATE::_MORNING_HABIT_ : CURRENTSTATE::_EVENING_HABIT_, ACTION::_READY_);
  auto first = firstViewControllerObj();
  if (first) first->isFirstTime = false;
  vc.showScreen(true, first.get());
  activateApplication();
}

// Finds the habit by currentHabitIndex, which the abort leaves alone, so the same habit comes
// back. The duration passed is the habit's stored length, or 0 when it has none, not the seconds
// that were left; its URL is drawn at random again.
void resumeHabit(ViewController& vc, bool morning) {
  auto timer = timerViewcontrollerObj();
  vc.showScreen(true, timer.get());
  const std::optional<habit> current = routineHabit(morning, currentHabitIndex);
  if (timer && current)
    timer->resumeTimerHabit(current->durationSeconds.value_or(0), randomElement(current->urlsArray),
                            current->name.value_or(""));
  enterState(morning ? CURRENTSTATE::_MORNING_HABIT_ : CURRENTSTATE::_EVENING_HABIT_, ACTION::_RUNNING_);
}

}  // namespace

bool abortPausesTimer(CURRENTSTATE state, ACTION action) { return countRunsIn(state, action); }

bool abortNeedsPassword(CURRENTSTATE state, bool stored) { return stored && isRoutine(state); }

// Running and finished are tested first, and every other action falls through to the start of that
// state. A morning routine left at _READY_ gives morningList, one left at _RUNNING_ gives
// resumeHabit, and a break left at _READY_ gives breakStart. For the shut-off state the action
// plays no part.
AbortReturn abortReturnFor(CURRENTSTATE lastState, ACTION lastAction) {
  switch (lastState) {
    case CURRENTSTATE::_MORNING_HABIT_:
    case CURRENTSTATE::_EVENING_HABIT_:
      if (lastAction == ACTION::_RUNNING_) return AbortReturn::resumeHabit;
      if (lastAction == ACTION::_FINISHED_) return AbortReturn::finishedScreen;
      return lastState == CURRENTSTATE::_MORNING_HABIT_ ? AbortReturn::morningList : AbortReturn::eveningList;
    case CURRENTSTATE::_ACTIVITY_:
      if (lastAction == ACTION::_RUNNING_) return AbortReturn::resumeActivity;
      if (lastAction == ACTION::_FINISHED_) return AbortReturn::finishedScreen;
      return AbortReturn::breakStart;
    case CURRENTSTATE::_SHUTOFFMAC_:
      return AbortReturn::shutOffScreen;
    default:
      return AbortReturn::none;
  }
}

// The names are string literals, so the pointers stay valid after the return. States outside the
// two routines and the break, the shut-off among them, get empty strings rather than null.
AbortRowNames abortRowNames(CURRENTSTATE lastState) {
  switch (lastState) {
    case CURRENTSTATE::_MORNING_HABIT_:
      return {"morning routine abort", "morning routine"};
    case CURRENTSTATE::_EVENING_HABIT_:
      return {"evening routine abort", "evening routine"};
    case CURRENTSTATE::_ACTIVITY_:
      return {"break abort", "break"};
    default:
      return {"", ""};
  }
}

// Reads the saved state, not currentState: by the time a reason is given the current state is
// _ABORT_, which has no row names.
void writeAbortRow(const std::string& reason, const std::string& feedback) {
  const AbortRowNames names = abortRowNames(lastCurrentState);
  addEntryInCsv(
      {.logType = names.logType, .activity = names.activity, .abortReason = reason, .feedback = feedback});
}

void leaveMorningRoutineByAbort() {
  if (lastCurrentState == CURRENTSTATE::_MORNING_HABIT_) markMorningRoutineDone();
}

bool emergencyPostponesNight(CURRENTSTATE lastState) { return lastState == CURRENTSTATE::_EVENING_HABIT_; }

// Keeps the start instant, not the time of the call, so two moments within one working day compare
// equal. With a start at 06:00, a wait begun at 05:50 and ending at 05:55 still holds, but one
// ending at 06:01 meets a new instant and does not.
void AbortWait::began() { day_ = latestStartInstantAtOrBefore(os::Host::current().clock().now()); }

bool AbortWait::stillHolds() const {
  return latestStartInstantAtOrBefore(os::Host::current().clock().now()) == day_;
}

// The deadline is a compile-time constant with static storage, so callers may keep the reference
// for the life of the program.
const RealTimeDeadline& emergencyDeactivation() {
  static constexpr RealTimeDeadline deadline{
      kUserdefaults4HourReActivateTime, kUserdefaults4HourReActivateBootId,
      kUserdefaults4HourReActivateBootTime, kEmergencyDeactivationSeconds};
  return deadline;
}

// The deadline is stored before disableApp(), so the way back exists by the time the app goes off.
// Without a main controller the deadline, the row and the night's postponement are still written;
// just the disabling is left out.
void endAbortForEmergency() {
  emergencyDeactivation().set();
  addLog("App Deactivated for 4 hours - I've got an emergency");
  writeAbortRow(kReasonEmergency, "");
  leaveMorningRoutineByAbort();
  if (emergencyPostponesNight(lastCurrentState)) storeNextStartTime(kUserdefaultsShutdownAborted);
  if (auto vc = mainViewControllerObj()) vc->disableApp();
}

void startAbort() {
  auto vc = mainViewControllerObj();
  if (!vc) return;
  // Must run while the current pair is still the interrupted one, since showAbortScreen() replaces
  // the state with _ABORT_.
  rememberScreenForAbort();
  vc->btnAbort->setHidden(true);
  // A state that should be counting is not enough: the timer must exist and really be counting
  // before it is stopped.
  if (abortPausesTimer(currentState, currentAction))
    if (auto timer = timerViewcontrollerObj(); timer && timer->isCounting()) timer->stopTimerCount();
  // The count-down comes only after the right password (the gate's OK).
  if (abortNeedsPassword(currentState, isPasswordSet()))
    layGateOverBlockingWindow();
  else
    showAbortScreen(AbortScreen::countDown);
}

// One function-local object serves all calls and lives to the end of the program, so the blocking
// window can hold the reference without owning it.
AbortHandOver& abortHandOver() {
  struct Road : AbortHandOver {
    void abortPressed() override { startAbort(); }
  };
  static Road road;
  return road;
}

// Each case puts its screen in before starting or resetting it, because those calls write to
// controls that exist only once the view is loaded. A screen object that is missing skips its own
// start, yet _ABORT_ is still entered.
void showAbortScreen(AbortScreen screen, bool isAnyHabitRemoved, const std::string& failure) {
  auto vc = mainViewControllerObj();
  if (!vc) return;
  switch (screen) {
    case AbortScreen::countDown: {
      auto countDown = abortingCountDownVcObj();
      vc->showScreen(false, countDown.get());
      if (countDown) countDown->startTimer();
      break;
    }
    case AbortScreen::reason: {
      auto reason = abortingConfirmVcObj();
      vc->showScreen(false, reason.get());
      if (reason) reason->resetData();
      break;
    }
    case AbortScreen::startSmall:
    case AbortScreen::givingUp: {
      auto tooHard = abortingCantHandleVcObj();
      vc->showScreen(false, tooHard.get());
      if (tooHard) {
        // A failed shortening offers only giving up.
        tooHard->isViewStartingSmall = screen == AbortScreen::startSmall && failure.empty();
        // Runs after the form flag is set, because resetView() reads it. The removal flag counts
        // only on the starting-small form: startSmall with a habit removed and a failure text
        // becomes the giving-up form, called with false and that text.
        tooHard->resetView(tooHard->isViewStartingSmall && isAnyHabitRemoved, failure);
      }
      break;
    }
    case AbortScreen::done: {
      leaveMorningRoutineByAbort();
      auto done = abortDoneVcObj();
      vc->showScreen(false, done.get());
      if (done) done->startTimer();
      break;
    }
  }
  enterState(CURRENTSTATE::_ABORT_);
}

// Decides where to go before touching the window, so an abort with no way back leaves the present
// screen and state as they are.
void cancelAbort() {
  auto vc = mainViewControllerObj();
  if (!vc) return;
  const AbortReturn back = abortReturnFor(lastCurrentState, lastCurrentAction);
  if (back == AbortReturn::none) {
    // A cancel never unlocks: with nothing to return to, what shows stays.
    addLog("Abort Cancel: no screen to return to.");
    return;
  }
  vc->showScreen(true);
  switch (back) {
    case AbortReturn::morningList:
      showListAgain(*vc, true);
      break;
    case AbortReturn::eveningList:
      showListAgain(*vc, false);
      break;
    case AbortReturn::resumeHabit:
      resumeHabit(*vc, lastCurrentState == CURRENTSTATE::_MORNING_HABIT_);
      break;
    // A break activity is not looked up by index as a habit is; its length, title and URL are read
    // back from the timer controller, which must still hold them from before the abort.
    case AbortReturn::resumeActivity: {
      auto timer = timerViewcontrollerObj();
      vc->showScreen(true, timer.get());
      if (timer)
        timer->resumeTimerActivity(timer->currentDurationInSeconds, timer->currentActicityTitle,
                                   timer->currentUrl);
      enterState(CURRENTSTATE::_ACTIVITY_, ACTION::_RUNNING_);
      break;
    }
    // Restores the saved state rather than a fixed one, since a routine or a break can have been
    // left finished. Nothing on the screen is started again.
    case AbortReturn::finishedScreen:
      vc->showScreen(true, thirdVcObj().get());
      enterState(lastCurrentState, ACTION::_FINISHED_);
      break;
    case AbortReturn::breakStart: {
      auto third = thirdVcObj();
      vc->showScreen(true, third.get());
      if (third) third->startBreakActivity();
      enterState(CURRENTSTATE::_ACTIVITY_, ACTION::_READY_);
      break;
    }
    case AbortReturn::shutOffScreen:
      vc->shutOffMac();
      break;
    // Not reached, as this value returned above; it keeps the switch covering each enumerator.
    case AbortReturn::none:
      break;
  }
}

}  // namespace app
