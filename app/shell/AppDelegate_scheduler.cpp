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

bool stillAhead(os::Date date) { return nightDateHolds(date, now(), nextStartInstantAfter(now())); }

// Whether the screen whose shown-till date is under `key` has been shown for today; a date that
// has passed is removed.
bool shownForToday(const char* key) {
  std::optional<os::Date> shown = storedDate(key);
  if (shown && stillAhead(*shown)) return true;
  if (shown) os::Host::current().defaults().remove(key);
  return false;
}

// The sync file's evening date stands for the calendar day it lies on.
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

// --- what the day calls for -------------------------------------------------------------------

DayFacts AppDelegate::dayFacts(bool starting) const {
  os::UserDefaults& defaults = os::Host::current().defaults();
  DayFacts facts;
  facts.now = now();
  facts.roads = dayRoads();
  facts.startTime = startTime;
  facts.shutOffTime = shutOffTime;
  facts.firstRunOver = defaults.has(kUserdefaultsFirstRun);
  facts.enabled = isAppEnable;
  facts.starting = starting;
  facts.screen = currentState;
  facts.lastShown = storedDate(kUserdefaultsLastHabitShowDate);
  facts.unfinished = unfinishedMorningShowing();
  facts.lastShownHere = morningStoredHere_;
  facts.postponedTill = storedDate(kUserdefaultsShutdownAborted);
  facts.morningHabits = !arrAllMorningHabits.empty();
  facts.hold = activeMorningHoldBack;
  facts.syncMorning = getMorningRoutineDate;
  return facts;
}

void AppDelegate::followDayCall(const DayFacts& facts, const DayCall& call) {
  os::Host& host = os::Host::current();
  if (call.windDown)
    host.userNotifications().deliver(
        interfaceText("common", "shutdownNotificationTitle").value_or(kShutdownNotificationTitle), "", true);
  switch (call.night) {
    case NightCall::sequence:
      shutOffMac();
      break;
    case NightCall::endPostponement:
      // Removed only; the next tick starts the sequence.
      host.defaults().remove(kUserdefaultsShutdownAborted);
      break;
    case NightCall::over:
      if (endNightScreen()) addLog("Clock set back after the morning routine: night screen closed.");
      break;
    case NightCall::none:
      break;
  }
  if (call.morningShownToday) isHabitAlreadyShowed = *call.morningShownToday;
  if (call.beforeTodaysStart) host.console().print("First Date is smaller then second date. all ok ");
  if (call.closeShutOffScreen && endNightScreen())
    addLog("Clock set back into a day after its morning routine: shut-off screen closed.");
  if (call.armBreaks) {
    loadBlockingWindow();
    if (auto vc = mainViewControllerObj()) vc->setActivityTimer();
  }
  if (call.morning == MorningCall::due) startHabitsCall(facts, call);
}

void AppDelegate::checkWindowState() {
  const DayFacts facts = dayFacts(true);
  const DayCall call = dayCall(facts);
  if (call.welcome) {
    os::UserDefaults& defaults = os::Host::current().defaults();
    defaults.set(kUserdefaultsFirstRun, os::Value::boolean(true));
    showBlockingWindow(true);
    showExtraWindows();
    if (auto vc = mainViewControllerObj()) vc->showFirstTimeVc();
    isFirstRun = true;
    storeMorningDate();
    // The welcome's unlock starts the scheduler.
    return;
  }
  isFirstRun = false;
  followDayCall(facts, call);
  setBackgroundThreadTimer();
}

void AppDelegate::schedulerTick() {
  if (isAppEnable) checkIsMeetingsGoingOn();
  const DayFacts facts = dayFacts(false);
  followDayCall(facts, dayCall(facts));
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

void AppDelegate::startHabitsCall(const DayFacts& facts, const DayCall& call) {
  // Whatever counts is stopped first: the morning takes the window over.
  abortAllProcess();
  os::UserDefaults& defaults = os::Host::current().defaults();
  addLog("Initiating morning habits.");
  // A postponement ends with the morning.
  if (defaults.has(kUserdefaultsShutdownAborted)) defaults.remove(kUserdefaultsShutdownAborted);
  auto vc = mainViewControllerObj();

  const MorningStart how = morningStart(facts, call);
  if (how.heldBy) {
    // A call must not keep the night going: the night ends now, only the routine waits.
    if (endNightScreen())
      addLog("Start time reached during a call: night screen closed, morning routine held back.");
    loadBlockingWindow();
    if (vc) vc->setActivityTimer();
    addLog(how.heldBy->log);
    if (how.heldBy->callStyle) setStatusButtonCallStyle();
    return;
  }
  if (!how.showList) {
    morningNeedsNoRoutine();
    return;
  }

  isHabitAlreadyShowed = true;
  showBlockingWindow(true);
  if (vc) vc->showAllMorningHabits();
  markMorningRoutineShown();
  morningStoredHere_ = storedDate(kUserdefaultsLastHabitShowDate);
  showExtraWindows();
}

void AppDelegate::storeMorningDate() {
  os::Host::current().defaults().set(kUserdefaultsLastHabitShowDate, os::Value::date(now()));
  morningStoredHere_ = storedDate(kUserdefaultsLastHabitShowDate);
}

void AppDelegate::morningNeedsNoRoutine() {
  // Without this the night's shut-off screen would stay all day, and the morning would be asked
  // for again at every tick.
  storeMorningDate();
  isHabitAlreadyShowed = true;
  auto vc = mainViewControllerObj();
  if (!vc) return;
  endNightScreen();
  vc->setActivityTimer();
}

}  // namespace app
