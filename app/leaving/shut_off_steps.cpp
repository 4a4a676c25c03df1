/*
 * Decides what an event means in the current step and returns the effect to render, without
 * touching a view or a timer. The step and the Unlock press are the only state kept between calls,
 * and an event that does not fit them gives none. The clock text helper is independent of the
 * steps.
 */
#include "app/leaving/shut_off_steps.h"

namespace app {

ShutOffEffect ShutOffSteps::handle(ShutOffEvent event, bool passwordStored) {
  switch (event) {
    case ShutOffEvent::shown:
      step_ = 0;
      unlockPressed_ = false;
      return ShutOffEffect::windDownView;
    case ShutOffEvent::getAccessNow:
      if (step_ != 0) return ShutOffEffect::none;
      // The step stays 0 while the gate is up, so an abandoned gate can be opened again.
      if (passwordStored) return ShutOffEffect::passwordGate;
      // Without a password the event takes the same path as an accepted one, so step 1 is entered
      // in one place only.
      return handle(ShutOffEvent::accessGranted);
    case ShutOffEvent::accessGranted:
      if (step_ != 0) return ShutOffEffect::none;
      step_ = 1;
      return ShutOffEffect::emergencyView;
    case ShutOffEvent::unlockButton:
      if (step_ == 1) {
        step_ = 0;
        return ShutOffEffect::relock;
      }
      if (step_ == 2 && !unlockPressed_) {
        unlockPressed_ = true;
        return ShutOffEffect::unlocking;
      }
      return ShutOffEffect::none;
    case ShutOffEvent::countDownEnded:
      if (step_ == 1) {
        step_ = 2;
        return ShutOffEffect::offerUnlock;
      }
      if (step_ == 2 && unlockPressed_) {
        step_ = 3;
        return ShutOffEffect::unlock;
      }
      return ShutOffEffect::none;
  }
  return ShutOffEffect::none;
}

std::string shutOffClockText(const std::optional<Time>& time) {
  auto twoDigits = [](int64_t n) {
    std::string s = std::to_string(n);
    // 7 becomes "07", while 12 stays "12".
    return s.size() == 1 ? "0" + s : s;
  };
  const Time t = time.value_or(Time{});
  return twoDigits(t.hour) + ":" + twoDigits(t.minute);
}

}  // namespace app
