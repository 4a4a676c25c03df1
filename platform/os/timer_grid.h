#pragma once
// Where a run loop puts a timer's due times. Both executors arm and re-arm through these, so the
// simulated machine and the real one keep the same grid.
//
// A timer armed at `now` is first due at now + step. A repeating timer keeps its grid: the next
// due time is the previous due time + step. Points that went by while the timer could not fire
// (its mode was not running, its block ran long) are skipped: it fires once for all of them, and
// then at the first point of its grid after the instant it fired.
namespace os {

// The shortest step of a repeating timer: at zero it would fire again at the same instant forever.
inline constexpr double kShortestRepeatStep = 0.0001;

// The step a timer is armed with: a repeating timer's interval that is not positive (NaN
// included) is the shortest step; a one-shot's is 0, due at once.
double timerStep(double interval, bool repeats);

// The next due time of a repeating timer that was due at `due` and fired at `now`: due + step
// when that lies after `now`, else the first point due + k * step after `now`.
double nextDueTime(double due, double step, double now);

}  // namespace os
