// The pace of a cover's take-backs of the activation: at once now and then, at a growing interval
// while another window keeps taking it, afresh after a calm.
#include "platform/desktop/take_back_pace.h"

#include <gtest/gtest.h>

#include <vector>

namespace desktop {
namespace {

using Clock = TakeBackPace::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A window that takes the activation back at once each time: the times the take-backs run in
// the first `span`, each asked as soon as the one before ran.
std::vector<Clock::time_point> fight(TakeBackPace& pace, Clock::time_point from, Clock::duration span,
                                     int* fightsSaid = nullptr) {
  std::vector<Clock::time_point> ran;
  for (Clock::time_point now = from; now < from + span;) {
    const Clock::time_point at = pace.ask(now);
    if (fightsSaid && pace.startsAFight()) ++*fightsSaid;
    EXPECT_GE(at, now);
    if (at >= from + span) break;
    ran.push_back(at);
    now = at + milliseconds(1);
  }
  return ran;
}

TEST(TakeBackPaceTest, AFightOfTenSecondsHoldsAFewTakeBacksThatComeLessAndLessOften) {
  TakeBackPace pace;
  const Clock::time_point start = Clock::now();
  int said = 0;
  const std::vector<Clock::time_point> ran = fight(pace, start, seconds(10), &said);
  ASSERT_EQ(ran.size(), size_t(TakeBackPace::kFree + 4));
  for (int i = 0; i < TakeBackPace::kFree; ++i) EXPECT_LT(ran[i] - start, milliseconds(10));
  for (size_t i = TakeBackPace::kFree + 1; i < ran.size(); ++i)
    EXPECT_GE(ran[i] - ran[i - 1], 2 * (ran[i - 1] - ran[i - 2]) - milliseconds(2));
  EXPECT_EQ(said, 1);
  // The wait stops growing at its longest.
  const std::vector<Clock::time_point> later = fight(pace, ran.back() + milliseconds(1), seconds(60));
  ASSERT_GE(later.size(), 3u);
  EXPECT_LE(later.back() - later[later.size() - 2], TakeBackPace::kLongestWait);
}

TEST(TakeBackPaceTest, TakeBacksNowAndThenRunAtOnceAndACalmStartsAfresh) {
  TakeBackPace pace;
  Clock::time_point now = Clock::now();
  for (int i = 0; i < 5; ++i, now += TakeBackPace::kCalm) EXPECT_EQ(pace.ask(now), now);
  fight(pace, now, seconds(10));
  int said = 0;
  const std::vector<Clock::time_point> again = fight(pace, now + seconds(30), seconds(10), &said);
  EXPECT_EQ(again.front(), now + seconds(30));
  EXPECT_EQ(said, 1);
}

}  // namespace
}  // namespace desktop
