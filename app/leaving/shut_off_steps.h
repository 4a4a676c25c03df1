#pragma once
// The night shut-off screen's steps, apart from its views: what each event does in each step.
// The screen renders the effect and forwards its events here. Main queue only, so a step and
// the button title that shows it always change together, and a click is judged by that title.
//
//  step  view                          events that move it
//  0     wind-down                     Get access now: the gate (password stored) or step 1
//  1     emergency, 30 s reflection    Cancel: re-lock (step 0); the reflection's end: step 2
//  2     emergency, Unlock offered     Unlock (once): the post and 5 s; their end: step 3
//  3     unlocked, screen gone         nothing but the screen being shown again (step 0)
#include <cstdint>
#include <optional>
#include <string>

#include "app/shared/records.h"

namespace app {

enum class ShutOffEvent {
  shown,           // the screen's view put in place
  getAccessNow,    // the Get access now button
  accessGranted,   // no password stored, or the gate accepted it
  unlockButton,    // the Cancel / Unlock button
  countDownEnded,  // the running count-down reached 00:00
};

enum class ShutOffEffect {
  none,
  windDownView,
  passwordGate,
  emergencyView,  // and the 30-second reflection
  relock,         // the reflection stopped, the screen put in place anew
  offerUnlock,
  unlocking,  // the post, the unlocking text and the 5-second count-down
  unlock,     // the blocking window unlocks until the next start time
};

class ShutOffSteps {
 public:
  // What `event` does in the current step; the step moves with it.
  ShutOffEffect handle(ShutOffEvent event, bool passwordStored = false);
  int64_t step() const { return step_; }
  // Unlock was pressed in this attempt (its post is on its way).
  bool unlockPressed() const { return unlockPressed_; }

 private:
  int64_t step_ = 0;
  bool unlockPressed_ = false;
};

// "HH:MM" of a time of day, each part with at least two digits; no time reads 00:00.
std::string shutOffClockText(const std::optional<Time>& time);

}  // namespace app
