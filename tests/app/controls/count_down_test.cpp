// The count-down every leaving screen shares: its label form, the one-second boundary of each
// tick and of the end, and a stop that wins over an end already on its way.
#include "app/controls/count_down.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shared/formatting.h"
#include "tests/support/day.h"

namespace {

// Checks the count-down in simulated time, after first checking the text form its labels use. The
// fixture starts and stops the count on the harness's main context, and the callbacks append to a
// list of labels and count the ends. Tests then advance the clock and compare both, so a late,
// early or repeated callback shows up as a wrong list or count.
TEST(CountDownLabel, MinutesAndSecondsOfTheRemainderModuloAnHour) {
  struct Case {
    int64_t remaining;
    const char* text;
  };
  // Whole hours are dropped: 3725 is 3600 + 125, which leaves 2 minutes and 5 seconds. A negative
  // remainder shows as zero.
  for (const Case& c : {Case{10, "00:10"}, Case{65, "01:05"}, Case{3600, "00:00"}, Case{3725, "02:05"},
                        Case{0, "00:00"}, Case{-1, "00:00"}})
    EXPECT_EQ(app::durationText(c.remaining, app::DurationForm::countDown), c.text) << c.remaining;
}

class CountDownTest : public ::testing::Test {
 protected:
  CountDownTest() : h(support::bareProgram()) {}
  ~CountDownTest() override {
    // The count-down is released through onMain, like its other uses, while the harness and the
    // members its callbacks write to still exist.
    support::onMain(h, [this] { countDown.reset(); });
  }
  void start(int64_t seconds) {
    support::onMain(h, [this, seconds] {
      countDown->start(
          seconds,
          [this](int64_t remaining) {
            labels.push_back(app::durationText(remaining, app::DurationForm::countDown));
          },
          [this] { ++ends; });
    });
  }

  support::Harness h;
  std::unique_ptr<app::CountDown> countDown = std::make_unique<app::CountDown>();
  std::vector<std::string> labels;
  int ends = 0;
};

TEST_F(CountDownTest, FullDurationAtOnceEachTickASecondLaterAndTheEndAtZero) {
  start(3);
  EXPECT_EQ(labels, (std::vector<std::string>{"00:03"}));
  h.advance(0.999);
  EXPECT_EQ(labels.size(), 1u);
  h.advance(0.001);
  EXPECT_EQ(labels, (std::vector<std::string>{"00:03", "00:02"}));
  // This reaches 2.999 seconds in total: the tick at 2 has happened, but neither the last label
  // nor the end may come before 3.
  h.advance(1.999);
  EXPECT_EQ(ends, 0);
  h.advance(0.001);
  EXPECT_EQ(labels, (std::vector<std::string>{"00:03", "00:02", "00:01", "00:00"}));
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(countDown->isRunning());
  h.advance(5);
  EXPECT_EQ(labels.size(), 4u);
  EXPECT_EQ(ends, 1);
}

TEST_F(CountDownTest, AStopKeepsTheElapsedSecondsAndNothingFollowsIt) {
  start(10);
  h.advance(7);
  support::onMain(h, [this] { countDown->stop(); });
  // Elapsed time stays readable after the stop: 7 of 10 seconds, matching the last label of 3
  // remaining.
  EXPECT_EQ(countDown->elapsed(), 7);
  h.advance(10);
  EXPECT_EQ(labels.back(), "00:03");
  EXPECT_EQ(ends, 0);

  // A new start counts the whole duration again.
  labels.clear();
  // Resuming would show 00:03 here; a start discards the earlier progress and resets the elapsed
  // seconds.
  start(10);
  EXPECT_EQ(labels, (std::vector<std::string>{"00:10"}));
  EXPECT_EQ(countDown->elapsed(), 0);
}

TEST_F(CountDownTest, AStopOnTheTickThatEndsTheCountWinsOverTheEnd) {
  support::onMain(h, [this] {
    countDown->start(
        2,
        [this](int64_t remaining) {
          labels.push_back(app::durationText(remaining, app::DurationForm::countDown));
          // The last label is written; the end is already handed on.
          if (remaining == 0) countDown->stop();
        },
        [this] { ++ends; });
  });
  // The clock runs one second past the two-second count, so an end that was merely delayed would
  // still be counted.
  h.advance(3);
  EXPECT_EQ(labels.back(), "00:00");
  EXPECT_EQ(ends, 0);
}

}  // namespace
