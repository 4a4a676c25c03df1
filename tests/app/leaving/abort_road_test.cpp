// The abort road of the blocking window: what the abort button saves, pauses and guards, and the
// way back on a cancel from each screen it can leave.
#include "app/leaving/abort_road.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "app/routine/ViewController.h"
#include "app/routine/timerViewcontroller.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "tests/support/day.h"

namespace {

using app::AbortReturn;
using app::ACTION;
using app::CURRENTSTATE;
using nlohmann::json;
using support::habitJson;

// The three functions are asked directly, with no app launched, so a failing row points at the
// rule and not at a screen. In these rows _RUNNING_ alone pauses, the two habit states alone are
// guarded, and running _BREATHING_ pauses although its cancel has no screen to return to.
TEST(AbortRoadTable, WhatTheAbortPausesGuardsAndBringsBack) {
  struct Case {
    CURRENTSTATE state;
    ACTION action;
    bool pauses;
    bool guardedWithPassword;
    AbortReturn back;
  };
  const Case cases[] = {
      {CURRENTSTATE::_MORNING_HABIT_, ACTION::_READY_, false, true, AbortReturn::morningList},
      {CURRENTSTATE::_MORNING_HABIT_, ACTION::_RUNNING_, true, true, AbortReturn::resumeHabit},
      {CURRENTSTATE::_MORNING_HABIT_, ACTION::_FINISHED_, false, true, AbortReturn::finishedScreen},
      {CURRENTSTATE::_EVENING_HABIT_, ACTION::_READY_, false, true, AbortReturn::eveningList},
      {CURRENTSTATE::_EVENING_HABIT_, ACTION::_RUNNING_, true, true, AbortReturn::resumeHabit},
      {CURRENTSTATE::_EVENING_HABIT_, ACTION::_FINISHED_, false, true, AbortReturn::finishedScreen},
      {CURRENTSTATE::_ACTIVITY_, ACTION::_READY_, false, false, AbortReturn::breakStart},
      {CURRENTSTATE::_ACTIVITY_, ACTION::_RUNNING_, true, false, AbortReturn::resumeActivity},
      {CURRENTSTATE::_ACTIVITY_, ACTION::_FINISHED_, false, false, AbortReturn::finishedScreen},
      {CURRENTSTATE::_SHUTOFFMAC_, ACTION::_READY_, false, false, AbortReturn::shutOffScreen},
      {CURRENTSTATE::_BREATHING_, ACTION::_RUNNING_, true, false, AbortReturn::none},
      {CURRENTSTATE::_FOCUS_SUMMARY_, ACTION::_READY_, false, false, AbortReturn::none},
      {CURRENTSTATE::_NOTHING_, ACTION::_READY_, false, false, AbortReturn::none},
  };
  for (const Case& c : cases) {
    // The loop goes on after a failed EXPECT, so the trace names the row by the numbers of its
    // state and action.
    SCOPED_TRACE(std::to_string(static_cast<int>(c.state)) + "/" +
                 std::to_string(static_cast<int>(c.action)));
    EXPECT_EQ(app::abortPausesTimer(c.state, c.action), c.pauses);
    EXPECT_EQ(app::abortNeedsPassword(c.state, true), c.guardedWithPassword);
    // With the second argument false, no state of the table asks for a password; the guarded
    // column describes the call with true.
    EXPECT_FALSE(app::abortNeedsPassword(c.state, false));
    EXPECT_EQ(app::abortReturnFor(c.state, c.action), c.back);
  }
}

class AbortRoadTest : public support::DayOfUseTest {
 protected:
  // The morning routine's list at 07:30 (two habits).
  void morning() {
    support::HarnessOptions o;
    o.start = "2024-01-02 07:30:00";
    // The routine was last shown a day before the start, so it is due again as soon as the app is
    // up.
    launchUsedBefore(
        o,
        support::daySettings(json::array({habitJson("Water", 60), habitJson("Stretch", 60)}),
                             json::array({habitJson("Tidy", 60)}), json::array({habitJson("Walk", 30)})),
        "2024-01-01 07:30:00");
    // A failed ASSERT here leaves this helper and not the test that called it, which then runs on.
    ASSERT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
  }
  std::string text(const char* id) { return h->find<ui::TextField>(id)->stringValue(); }
  // True when the named view is the container's one subview; a screen left lying beside it gives
  // false.
  bool shows(const char* controller) {
    auto vc = app::mainViewControllerObj();
    for (const auto& v : vc->containerView->subviews())
      if (v->identifier() == controller) return vc->containerView->subviews().size() == 1;
    return false;
  }
};

TEST_F(AbortRoadTest, CancelFromTheListShowsItAgainWithoutRestartingItsReflection) {
  morning();
  h->advance(10);
  // Ten seconds in, 20 are left, so the list's reflection began at 30.
  ASSERT_EQ(text("lbltimer"), "00:20");
  ASSERT_TRUE(h->click("btnAbort"));
  EXPECT_TRUE(shows("abortingCountDownVc"));
  EXPECT_EQ(app::currentState, CURRENTSTATE::_ABORT_);
  // The abort overwrites currentState, so the cancel depends on this saved pair to find its way
  // back to the list.
  EXPECT_EQ(app::lastCurrentState, CURRENTSTATE::_MORNING_HABIT_);
  EXPECT_EQ(app::lastCurrentAction, ACTION::_READY_);
  EXPECT_TRUE(h->find("btnAbort")->isHidden());
  EXPECT_EQ(text("lblSeconds"), "00:10");
  // One second short of the end: a tenth second would finish the count-down and move past the
  // screen under test.
  h->advance(9);
  EXPECT_EQ(text("lblSeconds"), "00:01");
  ASSERT_TRUE(h->click("btnCancelAbort"));
  EXPECT_TRUE(shows("firstViewController"));
  EXPECT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
  EXPECT_EQ(app::currentAction, ACTION::_READY_);
  EXPECT_FALSE(h->find("btnAbort")->isHidden());
  EXPECT_EQ(count("Abort Cancel Showing morning habits."), 1);
  // The list's count went on meanwhile and is not started again.
  EXPECT_EQ(text("lbltimer"), "00:11");
  // 30 less the 10 before the abort and the 9 during it leaves 11. Ten more keep the button hidden
  // with one second to go, and the next one shows it.
  h->advance(10);
  EXPECT_TRUE(h->find("btnStartFirstHabit")->isHidden());
  h->advance(1);
  EXPECT_FALSE(h->find("btnStartFirstHabit")->isHidden());
}

TEST_F(AbortRoadTest, ARunningHabitIsPausedAndResumedWithItsRemainingTime) {
  morning();
  // The start button appears when the list's 30-second reflection is over.
  h->advance(30);
  ASSERT_TRUE(h->click("btnStartFirstHabit"));
  h->advance(25);
  ASSERT_TRUE(h->click("btnAbort"));
  EXPECT_FALSE(app::timerViewcontrollerObj()->isCounting());
  // The id is 0 while the habit is paused and nonzero again after the cancel, so it has to follow
  // the running count.
  EXPECT_EQ(app::assertionIDDisableSleep, 0u);
  h->advance(5);
  ASSERT_TRUE(h->click("btnCancelAbort"));
  EXPECT_TRUE(shows("timerViewcontroller"));
  EXPECT_EQ(app::currentAction, ACTION::_RUNNING_);
  EXPECT_NE(app::assertionIDDisableSleep, 0u);
  // 60 less the 25 seconds run; the 5 spent on the abort screen are not taken off.
  EXPECT_EQ(text("lblTimer"), "00:35");
  // 34 seconds and then one more pin the end to the 35th second after the resume.
  h->advance(34);
  EXPECT_EQ(count("current morning Habit Over called"), 0);
  h->advance(1);
  EXPECT_EQ(count("current morning Habit Over called"), 1);
}

TEST_F(AbortRoadTest, TheFinishedScreenComesBackAsItWasLeft) {
  morning();
  h->advance(30);
  ASSERT_TRUE(h->click("btnStartFirstHabit"));
  h->advance(60);
  ASSERT_EQ(app::currentAction, ACTION::_FINISHED_);
  // Read before the abort, so the text after the cancel is compared with what really stood there.
  const std::string title = text("lblTitle");
  ASSERT_TRUE(h->click("btnAbort"));
  ASSERT_TRUE(h->click("btnCancelAbort"));
  EXPECT_TRUE(shows("thirdVc"));
  EXPECT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
  EXPECT_EQ(app::currentAction, ACTION::_FINISHED_);
  EXPECT_EQ(text("lblTitle"), title);
}

// No road leads to a cancel with nothing to return to (a gate goes with its screen); should one,
// the cancel keeps what shows and never unlocks.
TEST_F(AbortRoadTest, ACancelWithNothingToReturnToKeepsWhatShows) {
  morning();
  ASSERT_TRUE(h->click("btnAbort"));
  // Set after the click, since the abort itself writes lastCurrentState and would replace an
  // earlier value.
  onMain([] { app::lastCurrentState = CURRENTSTATE::_NOTHING_; });
  ASSERT_TRUE(h->click("btnCancelAbort"));
  EXPECT_TRUE(shows("abortingCountDownVc"));
  EXPECT_TRUE(blockingWindowVisible());
  EXPECT_EQ(count("Abort Cancel: no screen to return to."), 1);
  EXPECT_EQ(count("current unlockMachine called"), 0);
}

// The night takes the blocking window from an abort's count-down: the count must not come back
// over the night's screen with the reason screen.
TEST_F(AbortRoadTest, TheNightStopsAnAbortCountDownItReplaces) {
  support::HarnessOptions o;
  o.start = "2024-01-02 20:59:52";
  json settings =
      support::daySettings(json::array({habitJson("Water", 60)}), json::array({habitJson("Tidy", 60)}),
                           json::array({habitJson("Walk", 30)}));
  // Moves the morning routine to one minute before the night, so that both meet within this test.
  settings["startTime"] = "20:59";
  launchUsedBefore(o, settings, "2024-01-01 07:30:00");
  ASSERT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
  h->advance(5);
  // Pressed at 20:59:57, so the ten-second count would run out at 21:00:07, after the night's
  // start.
  ASSERT_TRUE(h->click("btnAbort"));
  ASSERT_TRUE(shows("abortingCountDownVc"));
  h->advance(6);
  ASSERT_TRUE(shows("focusSummaryVc")) << "the night has begun";
  // Takes the clock from 21:00:03 to 21:00:13, past the moment when the replaced count-down would
  // have ended.
  h->advance(10);
  EXPECT_TRUE(shows("focusSummaryVc"));
  EXPECT_EQ(app::currentState, CURRENTSTATE::_FOCUS_SUMMARY_);
}

}  // namespace
