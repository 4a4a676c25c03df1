// A focus block across the program's own relaunch (a settings save, a deactivation, the reset):
// the next instance goes on with it, or keeps what was done as its row; a block whose questions
// wait gets its row before the instance ends.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/commonWindowController.h"
#include "app/focus/focusCompletedVc.h"
#include "app/focus/focus_block.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"
#include "platform/os/value.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;
using support::at;

class FocusRelaunchTest : public support::DayOfUseTest {
 protected:
  // 10:00 on a day without routines or breaks, with "Deep work" first among the types.
  void start() { launchFocusDay({.start = "2024-01-02 10:00:00"}); }
  void relaunch() {
    onMain([] { app::appdelegate()->quitAndRestartApp(); });
    ASSERT_TRUE(h->completeRelaunch());
  }
  // Between the instances the types become "Reading" alone: the block's type is gone.
  void takeTheTypeAway() {
    os::Value::Array other{os::Value::dict({{"name", os::Value::string("Reading")}})};
    h->defaults().set(app::kUserdefaultsArrFocusTypes, os::Value::array(std::move(other)));
  }
  static std::vector<std::string> typesOn() {
    std::vector<std::string> on;
    for (const app::focusTypeEntry& type : app::arrFocusType)
      if (type.on()) on.push_back(*type.name);
    return on;
  }
  static bool completionWindowVisible() {
    auto wc = app::endingFocusWindowControllerObj;
    return wc && wc->window() && wc->window()->isVisible();
  }
};

// Whatever started it, a block goes on after the relaunch with what it was: its start and planned
// end, its intention, its Pomodoro or meeting mark, and its length timer for the time it has left.
TEST_F(FocusRelaunchTest, ABlockGoesOnAfterTheRelaunchAsItWas) {
  struct Case {
    const char* what;
    app::FocusStartPath path;
    const char* endsAt;  // empty: a meeting's block, which has no end of its own
  };
  const Case cases[] = {
      {"from the start screen", app::FocusStartPath::startScreen, "2024-01-02 10:30:00"},
      {"from the Pomodoro window", app::FocusStartPath::pomodoro, "2024-01-02 10:30:00"},
      {"for a meeting", app::FocusStartPath::meeting, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    // A meeting's call goes on across the relaunch; its end would end the block.
    startFocusBlock(c.path, 30, "Draft the report");
    h->advance(600);
    relaunch();
    ASSERT_EQ(h->instance(), 2);
    EXPECT_EQ(typesOn(), std::vector<std::string>{"Deep work"});
    const app::FocusBlock& block = app::focusBlock();
    EXPECT_EQ(block.state().startFocusModeTime, at("2024-01-02 10:00:00"));
    EXPECT_EQ(app::whatToAchieveInFocusBlock, "Draft the report");
    EXPECT_EQ(app::isFocusModeStartedFromPomodoroMode, c.path == app::FocusStartPath::pomodoro);
    EXPECT_EQ(app::appdelegate()->statusbutton->title(), "FOCUS");
    EXPECT_FALSE(h->defaults().has(app::kUserdefaultsRunningFocusBlock)) << "taken once";
    if (!*c.endsAt) {
      EXPECT_EQ(block.meetingApplication(), std::optional<std::string>("zoom"));
      EXPECT_FALSE(block.state().endFocusModeTime.has_value());
      continue;
    }
    EXPECT_EQ(block.state().endFocusModeTime, at(c.endsAt));
    EXPECT_EQ(block.state().focusModeMinutesToPerform, 30);
    ASSERT_TRUE(h->advanceTo("2024-01-02 10:29:59"));
    EXPECT_EQ(count("focus mode finished"), 0);
    ASSERT_TRUE(h->advanceTo(c.endsAt));
    EXPECT_EQ(count("focus mode finished"), 1);
    EXPECT_TRUE(completionWindowVisible());
    EXPECT_EQ(app::focusBlock().state().focusModeActualDurationPerformed, 1800);
  }
}

// The wall clock moved during the block (a correction of 30 seconds back, a day forward), then a
// relaunch: in the same boot the record's clocks decide. The block goes on and ends after its 30
// minutes of real time; where it cannot go on (its type gone), its row has the time it ran.
TEST_F(FocusRelaunchTest, AClockMovedDuringTheBlockLeavesItToTheRelaunch) {
  struct Case {
    const char* what;
    double after;         // seconds into the block
    const char* movedTo;  // the wall clock then
    bool typeGone;
    std::string row;  // when it cannot go on
  };
  const Case cases[] = {
      {"30 seconds back", 10, "2024-01-02 09:59:40", false, ""},
      {"a day forward", 600, "2024-01-03 10:15:00", false, ""},
      {"30 seconds back, its type gone", 10, "2024-01-02 09:59:40", true,
       "focus block,2024-01-02 09:59:46,Deep work,15,,,2024-01-02 10:00:00,,,,"},
      {"a day forward, its type gone", 600, "2024-01-03 10:15:00", true,
       "focus block,2024-01-03 10:15:06,Deep work,605,,,2024-01-02 10:00:00,,,,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    onMain([] { app::focusBlock().start(0, 30, "", app::FocusStartPath::startScreen); });
    h->advance(c.after);
    h->host().setWallClock(at(c.movedTo));
    h->advance(5);
    onMain([] { app::appdelegate()->quitAndRestartApp(); });
    ASSERT_FALSE(h->isRunning());
    if (c.typeGone) takeTheTypeAway();
    ASSERT_TRUE(h->completeRelaunch());
    EXPECT_EQ(count("The focus block handed over by the relaunch cannot be read; it is dropped."), 0);
    EXPECT_FALSE(h->defaults().has(app::kUserdefaultsRunningFocusBlock));
    if (c.typeGone) {
      EXPECT_TRUE(typesOn().empty());
      EXPECT_EQ(h->statisticsRows(), std::vector<std::string>{c.row});
      continue;
    }
    EXPECT_EQ(typesOn(), std::vector<std::string>{"Deep work"});
    EXPECT_EQ(app::focusBlock().state().startFocusModeTime, at("2024-01-02 10:00:00"));
    EXPECT_TRUE(h->statisticsRows().empty());
    // Its 30 minutes of real time, the relaunch's second included.
    const double left = 1800 - (c.after + 5 + 1);
    h->advance(left - 0.001);
    EXPECT_EQ(count("focus mode finished"), 0);
    h->advance(0.001);
    EXPECT_EQ(count("focus mode finished"), 1);
    EXPECT_TRUE(completionWindowVisible());
    EXPECT_EQ(app::focusBlock().state().focusModeActualDurationPerformed, 1800);
  }
}

// Where the block cannot go on, nothing of it is lost either.
TEST_F(FocusRelaunchTest, WhatCannotGoOnIsKeptAsItsRow) {
  struct Case {
    const char* what;
    double relaunchAfter;  // seconds into the 30-minute block
    bool typeGone;         // the type is not there when the next instance starts
    std::string row;       // the block's row, as the next instance leaves it
    bool completionWindow;
  };
  const Case cases[] = {
      {"its type gone meanwhile", 1739, true,
       "focus block,2024-01-02 10:29:00,Deep work,1739,,,2024-01-02 10:00:00,,,,", false},
      {"its time run out during the relaunch", 1799.5, false, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    onMain([] { app::focusBlock().start(0, 30, "", app::FocusStartPath::startScreen); });
    h->advance(c.relaunchAfter);
    onMain([] { app::appdelegate()->quitAndRestartApp(); });
    ASSERT_FALSE(h->isRunning());
    if (c.typeGone) takeTheTypeAway();
    ASSERT_TRUE(h->completeRelaunch());
    h->advance(0.5);
    EXPECT_TRUE(typesOn().empty());
    EXPECT_EQ(completionWindowVisible(), c.completionWindow);
    if (c.row.empty()) {
      EXPECT_TRUE(h->statisticsRows().empty()) << "the completion window writes it";
    } else {
      EXPECT_EQ(h->statisticsRows(), std::vector<std::string>{c.row});
    }
    EXPECT_FALSE(h->defaults().has(app::kUserdefaultsRunningFocusBlock));
  }
}

// A finished block's questions do not outlast the instance: what is typed is its row.
TEST_F(FocusRelaunchTest, AnsweredSoFarTheWaitingBlockIsRecordedBeforeTheRelaunch) {
  start();
  onMain([] { app::focusBlock().start(0, 25, "", app::FocusStartPath::startScreen); });
  h->advance(25 * 60);
  ASSERT_TRUE(completionWindowVisible());
  ASSERT_TRUE(h->type("textViewAchieve", "Outline, two sections"));
  relaunch();
  EXPECT_EQ(h->statisticsRows(),
            std::vector<std::string>{
                "focus block,2024-01-02 10:25:00,Deep work,1500,,,2024-01-02 10:00:00,\"Outline, "
                "two sections\",,,"});
  EXPECT_FALSE(completionWindowVisible());
  EXPECT_TRUE(typesOn().empty());
}

}  // namespace
