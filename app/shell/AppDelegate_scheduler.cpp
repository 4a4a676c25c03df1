// The first-screen decision, the scheduler tick, the night's shut-off sequence and the morning start.
#include "app/focus/focus_block.h"
#include "app/routine/ViewController.h"
#include "app/routine/break_schedule.h"
#include "app/routine/mainWindowController.h"
#include "app/routine/routine_runner.h"
#include "app/routine/timerViewcontroller.h"
#include "app/shared/AVMonitor.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/interface_texts.h"
#include "app/shared/power_assertions.h"
#include "app/shared/state.h"
#include "app/shared/sync_file.h"
#include "app/shared/time_of_day.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/calendar.h"
#include "platform/os/host.h"
#include "platform/ui/window.h"

namespace app {

namespace {

os::Date now() { return os::Host::current().clock().now(); }

// The date under `key`; a value of another kind counts as none.
std::optional<os::Date> storedDate(const char* key) { return os::Host::current().defaults().date(key); }

// Whether a stored shown-till or postponement date is still ahead (not strictly passed). What the
// screens store is the next start instant; a date beyond it was stored under a clock that ran
// ahead and holds nothing back.
bool stillAhead(os::Date date) {
  if (now() > date) return false;
  std::optional<os::Date> next = nextStartInstantAfter(now());
  return !next || !(date > *next);
}

// Whether the screen whose shown-till date is under `key` has been shown for today; a date that
// has passed is removed.
bool shownForToday(const char* key) {
  std::optional<os::Date> shown = storedDate(key);
  if (shown && stillAhead(*shown)) return true;
  if (shown) os::Host::current().defaults().remove(key);
  return false;
}

// Routine dates stand for the calendar day they lie on. One on a later day than today proves
// nothing about today: the clock was set back, or another computer's clock runs ahead.
bool isToday(os::Date routineDate) { return os::Calendar::current().compareDays(routineDate, now()) == 0; }

// The summary, the evening list or the shut-off screen is up: the night's screens, which the
// start instant ends whatever the morning does.
bool nightScreenUp() {
  return currentState == CURRENTSTATE::_FOCUS_SUMMARY_ || currentState == CURRENTSTATE::_EVENING_HABIT_ ||
         currentState == CURRENTSTATE::_SHUTOFFMAC_;
}

// Whether a night screen was up and is now taken down.
bool endNightScreen() {
  if (!nightScreenUp()) return false;
  auto vc = mainViewControllerObj();
  if (!vc) return false;
  vc->closeShutOffScreen();
  return true;
}

}  // namespace

void AppDelegate::loadBlockingWindow() {
  if (auto wc = mainWindowControllerObj()) (void)wc->window();
}

// --- first screen ------------------------------------------------------------------------------

void AppDelegate::checkLastHabitShowDate(os::Date lastHabitShowDate) {
  isHabitAlreadyShowed = isToday(lastHabitShowDate);
}

void AppDelegate::checkWindowState() {
  os::Host& host = os::Host::current();
  os::UserDefaults& defaults = host.defaults();
  if (!defaults.has(kUserdefaultsFirstRun)) {
    defaults.set(kUserdefaultsFirstRun, os::Value::boolean(true));
    showBlockingWindow(true);
    showExtraWindows();
    if (auto vc = mainViewControllerObj()) vc->showFirstTimeVc();
    isFirstRun = true;
    defaults.set(kUserdefaultsLastHabitShowDate, os::Value::date(now()));
    // The welcome's unlock starts the scheduler.
    return;
  }
  isFirstRun = false;

  if (std::optional<os::Date> last = storedDate(kUserdefaultsLastHabitShowDate)) {
    checkLastHabitShowDate(*last);
    // Shown but never done: the program ended in the middle of it.
    if (unfinishedMorningShowing()) isHabitAlreadyShowed = false;
  } else {
    isHabitAlreadyShowed = false;
  }

  const DayRoads roads = dayRoads();
  std::optional<os::Date> start = todayStartInstant();
  if (roads.morning && start) {
    if (!roads.night || !isShutOffTimeGoing()) {
      if (!isHabitAlreadyShowed) {
        if (now() < *start) {
          host.console().print("First Date is smaller then second date. all ok ");
        } else {
          startHabitsCall();
        }
      } else {
        loadBlockingWindow();
        if (auto vc = mainViewControllerObj()) vc->setActivityTimer();
      }
    } else {
      continueNight();
    }
  } else if (roads.breaks) {
    // No morning routine comes to arm them.
    loadBlockingWindow();
    if (auto vc = mainViewControllerObj()) vc->setActivityTimer();
  }

  setBackgroundThreadTimer();
}

// --- the tick ----------------------------------------------------------------------------------

void AppDelegate::schedulerTick() {
  os::Host& host = os::Host::current();
  if (isAppEnable) checkIsMeetingsGoingOn();
  const DayRoads roads = dayRoads();
  if (!roads.morning) return;
  // One instant and one calendar for the whole tick: today's instants are formed once, from them.
  const os::Date t = now();
  const os::Calendar calendar = os::Calendar::current();
  std::optional<os::Date> start = todayAt(*startTime, t, calendar);
  std::optional<os::Date> shutOff = roads.night ? todayAt(*shutOffTime, t, calendar) : std::nullopt;
  if (!start) return;

  if (shutOff) {
    // Equal times shut nothing off: no wind-down either.
    if (*shutOff != *start && t > shutOff->adding(-305) && t < shutOff->adding(-300)) {
      host.userNotifications().deliver(
          interfaceText("common", "shutdownNotificationTitle").value_or(kShutdownNotificationTitle), "",
          true);
    }
    if (isShutOffTimeGoing(t, *start, *shutOff)) {
      continueNight();
      return;
    }
  }

  if (!isAppEnable) return;
  if (!isHabitAlreadyShowed) {
    if (t < *start) {
      host.console().print("First Date is smaller then second date. all ok ");
    } else if (std::optional<os::Date> last = storedDate(kUserdefaultsLastHabitShowDate);
               last && isToday(*last)) {
      // The night said the morning is due, but this calendar day has had it: the clock was set back
      // into the evening, whose screens and counts stay as they are.
      isHabitAlreadyShowed = true;
    } else {
      abortAllProcess();
      startHabitsCall();
    }
  } else if (std::optional<os::Date> last = storedDate(kUserdefaultsLastHabitShowDate)) {
    checkLastHabitShowDate(*last);
  }
}

void AppDelegate::abortAllProcess() {
  addLog("call abort all process.");
  // Also a count in the user's applications, the blocking window hidden: what takes the window
  // over (the night, the morning) ends it, or it would end later on that screen.
  if (!countRuns()) return;
  // The screen's own stop: also a count whose first tick is not armed yet, and an end action
  // already on its way, come to nothing.
  if (auto timerScreen = timerViewcontrollerObj()) timerScreen->stopTimerCount();
}

// --- the night ---------------------------------------------------------------------------------

void AppDelegate::continueNight() {
  // The morning routine ends the night that leads into its day; a clock set back into that night
  // (or to the evening before) does not bring it back.
  std::optional<os::Date> next = nextStartInstantAfter(now());
  if (next && morningRanAheadOfNowOn(*next)) {
    if (endNightScreen()) addLog("Clock set back after the morning routine: night screen closed.");
    return;
  }
  if (std::optional<os::Date> postponed = storedDate(kUserdefaultsShutdownAborted)) {
    // Removed only; the next tick starts the sequence.
    if (!stillAhead(*postponed)) os::Host::current().defaults().remove(kUserdefaultsShutdownAborted);
  } else if (currentState != CURRENTSTATE::_SHUTOFFMAC_) {
    shutOffMac();
  }
}

void AppDelegate::shutOffMac() {
  isHabitAlreadyShowed = false;
  addLog("Initiating shut off process.");
  switch (currentState) {
    case CURRENTSTATE::_FOCUS_SUMMARY_:
      addLog("current state is :- focus summary");
      return;
    case CURRENTSTATE::_ABORT_:
      if (std::optional<os::Date> shown = storedDate(kUserdefaultsEveningHabitsShowedTillDate);
          shown && stillAhead(*shown))
        return;
      break;
    case CURRENTSTATE::_EVENING_HABIT_:
      addLog("current state is :- evening habits");
      return;
    default:
      break;
  }

  abortAllProcess();
  if (isFocusModeOn()) focusModeFinished(true);
  // The summary counts the day's blocks: one whose questions still wait is recorded now, not when
  // they are answered in the morning.
  focusBlock().recordWaitingAnswers();

  std::optional<os::Date> evening = getEveningRoutineDate();
  const bool eveningDone = evening && isToday(*evening);

  auto vc = mainViewControllerObj();
  if (shownForToday(kUserdefaultsFocusSummaryShowedTillDate)) {
    addLog("Focus Summary already shown for today - skipping.");
  } else {
    showBlockingWindow(false);
    showExtraWindows();
    if (vc) vc->showFocusSummaryView();
    return;
  }

  if (!eveningDone && !arrAllEveningHabits.empty()) {
    if (shownForToday(kUserdefaultsEveningHabitsShowedTillDate)) {
      addLog("Evening habits already shown for today - skipping.");
    } else {
      showBlockingWindow(false);
      showExtraWindows();
      if (vc) vc->showAllEveningHabits();
      return;
    }
  }

  showBlockingWindow(false);
  if (vc) vc->shutOffMac();
  showExtraWindows();
}

// --- the morning -------------------------------------------------------------------------------

void AppDelegate::startHabitsCall() {
  os::UserDefaults& defaults = os::Host::current().defaults();
  addLog("Initiating morning habits.");
  // A postponement ends with the morning.
  if (defaults.has(kUserdefaultsShutdownAborted)) defaults.remove(kUserdefaultsShutdownAborted);
  auto vc = mainViewControllerObj();

  if (const Gate* held = activeMorningHoldBack()) {
    // A call must not keep the night going: the night ends now, only the routine waits.
    if (endNightScreen())
      addLog("Start time reached during a call: night screen closed, morning routine held back.");
    loadBlockingWindow();
    if (vc) vc->setActivityTimer();
    addLog(held->log);
    if (held->callStyle) setStatusButtonCallStyle();
    return;
  }

  // Done today on another computer (a time later than now there is its clock reading later), or
  // here before the clock went back (the night in between asked again).
  std::optional<os::Date> doneElsewhere = getMorningRoutineDate();
  // The sync file's time of this computer's own showing, never finished, proves nothing: only one
  // written after it (another computer's) does.
  if (std::optional<os::Date> unfinished = unfinishedMorningShowing();
      doneElsewhere && unfinished && !(*doneElsewhere > *unfinished))
    doneElsewhere.reset();
  if ((doneElsewhere && isToday(*doneElsewhere)) || morningRanAheadOfNowOn(now()))
    isHabitAlreadyShowed = true;
  if (isHabitAlreadyShowed || arrAllMorningHabits.empty()) {
    morningNeedsNoRoutine();
    return;
  }

  isHabitAlreadyShowed = true;
  showBlockingWindow(true);
  if (vc) vc->showAllMorningHabits();
  markMorningRoutineShown();
  showExtraWindows();
}

void AppDelegate::morningNeedsNoRoutine() {
  // Without this the night's shut-off screen would stay all day, and the flag would be asked
  // again at every tick.
  std::optional<os::Date> start = todayStartInstant();
  if (!start || now() < *start) return;
  os::Host::current().defaults().set(kUserdefaultsLastHabitShowDate, os::Value::date(now()));
  isHabitAlreadyShowed = true;
  auto vc = mainViewControllerObj();
  if (!vc) return;
  endNightScreen();
  vc->setActivityTimer();
}

}  // namespace app
