#pragma once
// The break timer, and the gates a break or the morning routine passes before it starts.
//
// Promises (main queue):
//  - At most one break timer is armed: arm() stops the old one first. A stopped or replaced timer
//    never starts a break, also when its firing is already on its way to the main queue.
//  - arm() logs "Break Activity Timer reset Done." and then arms nothing without break activities
//    or without a positive interval (an interval of 0 would fire at the same instant forever).
//  - The gates are asked in table order and every condition afresh; the first closed one decides.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/os/runloop.h"

namespace app {

// One reason a break does not start now.
struct BreakGate {
  bool (*closed)();
  const char* log;
  // The break comes one interval later instead (a call or a kept-awake display ends by itself).
  bool rearm;
  // The status button shows the call look.
  bool callStyle;
};
// The microphone, a camera, a meeting keeping the display awake, then the states without breaks:
// deactivated, the night's shut-off screen, the morning routine, the hours after the shut-off time
// (but for a night the clock was set back into after the morning routine: the break comes one
// interval later, so breaks go on once working hours are back).
const std::vector<BreakGate>& breakGates();
const BreakGate* closedBreakGate();

// The same first three reasons hold the morning routine back, with the lines the morning logs.
struct MorningHoldBack {
  bool (*holds)();
  const char* log;
  bool callStyle;
};
const std::vector<MorningHoldBack>& morningHoldBacks();
const MorningHoldBack* activeMorningHoldBack();

class BreakSchedule {
 public:
  // `startBreak` runs on the main queue when an armed interval has passed.
  explicit BreakSchedule(std::function<void()> startBreak);
  BreakSchedule(const BreakSchedule&) = delete;
  BreakSchedule& operator=(const BreakSchedule&) = delete;

  void arm();
  void stop();
  // The armed timer (empty when none is).
  os::TimerRef& timer() { return timer_; }

 private:
  std::function<void()> startBreak_;
  os::TimerRef timer_;
  // Shared with the firings on their way, which compare it to their own arming's.
  std::shared_ptr<uint64_t> generation_ = std::make_shared<uint64_t>(0);
};

}  // namespace app
