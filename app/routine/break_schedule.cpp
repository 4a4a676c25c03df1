/*
 * Runs the one-shot break timer and decides at its firing whether a break may start. Two tables
 * list the conditions with their log line, whether to try again and whether to show the call look;
 * the first closed gate decides. arm() starts the wait, fire() asks the gates, and the target
 * passed to the constructor takes over once all are open. A one-shot timer does not come back by
 * itself, so breaks go on only through another arm().
 */
#include "app/routine/break_schedule.h"

#include <utility>

#include "app/shared/AVMonitor.h"
#include "app/shared/debug_log.h"
#include "app/shared/power_assertions.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "app/shared/time_of_day.h"
#include "platform/os/host.h"

namespace app {

namespace {
bool micInUse() { return avmonitor()->isMicOn(); }
bool cameraInUse() { return avmonitor()->isACameraOn(); }
bool displayKeptAwake() { return isPreventUserIdleDisplaySleepOn(); }
bool deactivated() { return currentState == CURRENTSTATE::_ABORT_; }
bool shutOffScreenShows() { return currentState == CURRENTSTATE::_SHUTOFFMAC_; }
bool morningRoutineShows() { return currentState == CURRENTSTATE::_MORNING_HABIT_; }
// The day's breaks come back with its working hours: the night it shows is one the clock went
// back into after the morning routine, which will not come again to arm them.
bool clockSetBackIntoTheNight() {
  // Only the hours after the shut-off time can count as such a night; in working hours this gate
  // stays open.
  if (!isShutOffTimeGoing()) return false;
  std::optional<os::Date> next = nextStartInstantAfter(os::Host::current().clock().now());
  return next && morningRanAheadOfNowOn(*next);
}
}  // namespace

const GateTable& breakGates() {
  // Order matters for the last two rows: clockSetBackIntoTheNight can hold only while
  // isShutOffTimeGoing does, so behind it the row would not be reached and the timer would not be
  // re-armed. The flags are retry, then call look.
  static const GateTable gates = {
      {micInUse, "Mic is in use, Break Activities cancelled.", true, true},
      {cameraInUse, "Camera is in use, Break Activities cancelled.", true, true},
      {displayKeptAwake, "PreventUserIdleDisplaySleep is On: Break Activities cancelled.", true, false},
      {deactivated, "App is disabled, Break Activities cancelled.", false, false},
      {shutOffScreenShows, "App is in shutoff state, Break Activities cancelled.", false, false},
      {morningRoutineShows, "Morning habit showing, Break Activities cancelled.", false, false},
      {clockSetBackIntoTheNight, "not working hours, Break Activities cancelled.", true, false},
      {isShutOffTimeGoing, "not working hours, Break Activities cancelled.", false, false},
  };
  return gates;
}

const Gate* closedBreakGate() { return firstClosedGate(breakGates()); }

const GateTable& morningHoldBacks() {
  // The morning is held until the next scheduler tick asks again.
  static const GateTable holdBacks = {
      {micInUse, "Mic is in use, Morning Habits cancelled.", true, true},
      {cameraInUse, "Camera is is use, Morning Habits cancelled.", true, true},
      {displayKeptAwake, "PreventUserIdleDisplaySleep is On: Morning Habits cancelled.", true, false},
  };
  return holdBacks;
}

// Asks each condition anew, as the table holds functions and not their results.
const Gate* activeMorningHoldBack() { return firstClosedGate(morningHoldBacks()); }

BreakSchedule::BreakSchedule(std::function<void()> startBreak) : startBreak_(std::move(startBreak)) {}

void BreakSchedule::stop() { timer_.stop(); }

void BreakSchedule::arm() {
  // Comes before the checks below, so emptying the activities or setting the interval to 0 and
  // arming again also ends the old wait.
  stop();
  addLog("Break Activity Timer reset Done.");
  if (arrAllbreakActivities.empty()) return;
  if (breakAfterMinutes <= 0) return;
  // Minutes become seconds: 25 gives 1500.0. The `false` makes it fire once.
  timer_.start(static_cast<double>(breakAfterMinutes) * 60.0, false, [this] { fire(); });
}

void BreakSchedule::fire() {
  addLog("Initiating Break Activities");
  if (const Gate* gate = closedBreakGate()) {
    // Re-arming logs its own line, so the reset line stands before the gate's reason in the log.
    if (gate->retry) arm();
    addLog(gate->log);
    if (gate->callStyle)
      if (Shell* d = shell()) d->setStatusButtonCallStyle();
    return;
  }
  // Also ends a wait still pending when fire() was called directly, so it cannot interrupt the
  // break about to start.
  stop();
  if (startBreak_) startBreak_();
}

}  // namespace app
