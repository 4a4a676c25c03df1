/*
 * Each ask is granted a time, and that time, possibly still ahead, is the base for the next wait.
 */
#include "platform/desktop/take_back_pace.h"

#include <algorithm>

namespace desktop {

TakeBackPace::Clock::time_point TakeBackPace::ask(Clock::time_point now) {
  startsAFight_ = false;
  if (!last_ || now - *last_ >= kCalm) {
    inRun_ = 0;
    wait_ = Clock::duration::zero();
  }
  ++inRun_;
  Clock::time_point at = now;
  if (inRun_ > kFree) {
    startsAFight_ = wait_ == Clock::duration::zero();
    wait_ = startsAFight_ ? kFirstWait : std::min<Clock::duration>(wait_ * 2, kLongestWait);
    // Asks all made at 0 s get 0, 0, 0, 0.5, 1.5 and 3.5 s.
    at = std::max(now, *last_ + wait_);
  }
  last_ = at;
  return at;
}

}  // namespace desktop
