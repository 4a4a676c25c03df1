#pragma once
// The break timer, and the gates a break or the morning routine passes before it starts.
//
// Promises (main queue):
//  - At most one break timer is armed: arm() stops the old one first, also when it then arms
//    nothing. A stopped or replaced timer never fires, also when its firing is already on its way
//    to the main queue.
//  - arm() logs "Break Activity Timer reset Done." and then arms nothing without break activities
//    or without a positive interval (an interval of 0 would fire at the same instant forever).
//  - A firing (fire()) logs "Initiating Break Activities" and asks the break gates: a closed one
//    re-arms the timer when it says so, logs its line and may show the call look, and no break
//    starts; with every gate open the timer stops and the schedule's target starts the break.
//  - The gates are asked in table order and every condition afresh; the first closed one decides.
#include <functional>

#include "app/shared/gates.h"
#include "platform/os/main_queue_timer.h"

namespace app {

// The microphone, a camera, a meeting keeping the display awake, then the states without breaks:
// deactivated, the night's shut-off screen, the morning routine, the hours after the shut-off time
// (but for a night the clock was set back into after the morning routine: the break comes one
// interval later, so breaks go on once working hours are back).
const GateTable& breakGates();
const Gate* closedBreakGate();

// The same first three reasons hold the morning routine back, with the lines the morning logs.
const GateTable& morningHoldBacks();
const Gate* activeMorningHoldBack();

class BreakSchedule {
 public:
  // `startBreak` is the target: it starts a break once the gates let one through.
  explicit BreakSchedule(std::function<void()> startBreak);
  BreakSchedule(const BreakSchedule&) = delete;
  BreakSchedule& operator=(const BreakSchedule&) = delete;

  void arm();
  void stop();
  void fire();
  bool isArmed() const { return timer_.isArmed(); }

 private:
  std::function<void()> startBreak_;
  os::MainQueueTimer timer_{"breakTimer"};
};

}  // namespace app
