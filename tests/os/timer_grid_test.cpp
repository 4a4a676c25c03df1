// Where a run loop puts a timer's due times (both executors use these).
#include "platform/os/timer_grid.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(TimerStep, RepeatingTimersNeedAStepOneShotsMayBeDueAtOnce) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double interval;
    bool repeats;
    double step;
  };
  const Case cases[] = {
      {2.5, true, 2.5},
      {2.5, false, 2.5},
      {0, true, os::kShortestRepeatStep},
      {0, false, 0},
      {-3, true, os::kShortestRepeatStep},
      {-3, false, 0},
      {nan, true, os::kShortestRepeatStep},
      {nan, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(os::timerStep(c.interval, c.repeats), c.step) << c.interval << (c.repeats ? " repeating" : "");
}

TEST(NextDueTime, SkipsMissedPointsToTheFirstAfterNow) {
  struct Case {
    double due, step, now, next;
  };
  const Case cases[] = {
      {10.0, 0.5, 10.1, 10.5},  // on time
      {10.0, 0.5, 10.5, 11.0},  // now on the next point: that point is missed
      {10.0, 0.5, 12.3, 12.5},  // four points missed
      {10.0, 0.5, 12.5, 13.0}, {1e6, 0.25, 1e6 + 1000.1, 1e6 + 1000.25},
  };
  for (const Case& c : cases) {
    double next = os::nextDueTime(c.due, c.step, c.now);
    EXPECT_DOUBLE_EQ(next, c.next) << c.due << " + " << c.step << " at " << c.now;
    EXPECT_GT(next, c.now);
  }
}

}  // namespace
