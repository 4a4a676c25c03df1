#include "platform/os/timer_grid.h"

#include <cmath>

namespace os {

double timerStep(double interval, bool repeats) {
  if (interval > 0) return interval;
  return repeats ? kShortestRepeatStep : 0;
}

double nextDueTime(double due, double step, double now) {
  if (!(step > 0)) step = kShortestRepeatStep;
  double next = due + step;
  if (next > now) return next;
  double k = std::floor((now - due) / step) + 1;
  next = due + k * step;
  if (next <= now) next = due + (k + 1) * step;
  // Only when the step is lost in the rounding of `due`.
  if (next <= now) next = now + step;
  return next;
}

}  // namespace os
