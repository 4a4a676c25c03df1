#pragma once
// How often a cover takes the activation back from another window: at once while that happens
// now and then, at a growing interval once another window keeps taking it (a screen locker, a
// second program's full-screen window), so that two such windows never swap without end.
//
// Promises:
//  - ask(now) is when a take-back asked for at `now` may run, never before `now`; the caller
//    runs it then (a take-back already waiting answers the asks meanwhile: none is asked twice).
//  - The first kFree take-backs of a run run at once. Each further one waits after the one
//    before: kFirstWait, doubled each time up to kLongestWait. So a run of 10 s holds at most
//    kFree + 4 take-backs.
//  - A run ends when kCalm passes after a take-back with none asked; the next starts afresh.
//  - startsAFight() is true for the first ask of a run that has to wait, once a run: the moment
//    to say that another window keeps taking the screen.
#include <chrono>
#include <optional>

namespace desktop {

class TakeBackPace {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kFree = 3;
  static constexpr Clock::duration kFirstWait = std::chrono::milliseconds(500);
  static constexpr Clock::duration kLongestWait = std::chrono::seconds(8);
  static constexpr Clock::duration kCalm = std::chrono::seconds(10);

  Clock::time_point ask(Clock::time_point now);
  bool startsAFight() const { return startsAFight_; }

 private:
  std::optional<Clock::time_point> last_;
  int inRun_ = 0;
  Clock::duration wait_{};
  bool startsAFight_ = false;
};

}  // namespace desktop
