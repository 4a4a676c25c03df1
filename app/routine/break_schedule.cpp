#include "app/routine/break_schedule.h"

#include <memory>
#include <utility>

#include "app/shared/AVMonitor.h"
#include "app/shared/debug_log.h"
#include "app/shared/power_assertions.h"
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
  if (!isShutOffTimeGoing()) return false;
  std::optional<os::Date> next = nextStartInstantAfter(os::Host::current().clock().now());
  return next && morningRanAheadOfNowOn(*next);
}
}  // namespace

const std::vector<BreakGate>& breakGates() {
  static const std::vector<BreakGate> gates = {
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

const BreakGate* closedBreakGate() {
  for (const BreakGate& gate : breakGates())
    if (gate.closed()) return &gate;
  return nullptr;
}

const std::vector<MorningHoldBack>& morningHoldBacks() {
  static const std::vector<MorningHoldBack> holdBacks = {
      {micInUse, "Mic is in use, Morning Habits cancelled.", true},
      {cameraInUse, "Camera is is use, Morning Habits cancelled.", true},
      {displayKeptAwake, "PreventUserIdleDisplaySleep is On: Morning Habits cancelled.", false},
  };
  return holdBacks;
}

const MorningHoldBack* activeMorningHoldBack() {
  for (const MorningHoldBack& holdBack : morningHoldBacks())
    if (holdBack.holds()) return &holdBack;
  return nullptr;
}

BreakSchedule::BreakSchedule(std::function<void()> startBreak) : startBreak_(std::move(startBreak)) {}

void BreakSchedule::stop() {
  ++*generation_;
  os::stopAndForget(timer_);
}

void BreakSchedule::arm() {
  addLog("Break Activity Timer reset Done.");
  if (arrAllbreakActivities.empty()) return;
  if (breakAfterMinutes <= 0) return;
  stop();
  const uint64_t armed = *generation_;
  std::weak_ptr<uint64_t> generation = generation_;
  std::function<void()> startBreak = startBreak_;
  timer_ = os::scheduledTimerOnNewThread(
      static_cast<double>(breakAfterMinutes) * 60.0, false,
      [armed, generation, startBreak](os::Timer&) {
        os::DispatchQueue::main().async([armed, generation, startBreak] {
          std::shared_ptr<uint64_t> current = generation.lock();
          if (current && *current == armed) startBreak();
        });
      },
      "breakTimer");
}

}  // namespace app
