// The break schedule and the routine's gates on a bare program (no application object, no
// blocking window), and the record a finished step leaves.
#include "app/routine/break_schedule.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_storyboard.h"
#include "app/routine/finished_step.h"
#include "app/routine/logQuantityVc.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "platform/ui/application.h"
#include "platform/ui/view.h"
#include "tests/support/day.h"
#include "tests/support/harness.h"

namespace app {
namespace {

breakActivity walk() {
  breakActivity a;
  a.name = "Walk";
  a.durationSeconds = 30;
  return a;
}

class BreakScheduleTest : public ::testing::Test {
 public:
  void SetUp() override {
    // These are globals of the program, so each test sets them again, on the main thread. One
    // minute puts a break 60 seconds after arming.
    onMain([] {
      arrAllbreakActivities = {walk()};
      breakAfterMinutes = 1;
    });
  }
  void onMain(const std::function<void()>& fn) { support::onMain(h, fn); }
  size_t armedTimers() { return h.host().virtualExecutor().liveTimerCount("breakTimer"); }
  // Takes a copy of the simulated machine, changes it and puts it back whole, so changes made by
  // earlier calls stay in force.
  void setMachine(const std::function<void(sim::Machine&)>& change) {
    sim::Machine m = h.machine();
    change(m);
    h.setMachine(std::move(m));
  }

  // Members are destroyed in reverse order, so the schedule goes before the counter its callback
  // raises and before the harness whose clock runs its timer.
  support::Harness h{support::bareProgram()};
  int breaks = 0;
  std::unique_ptr<BreakSchedule> schedule = std::make_unique<BreakSchedule>([this] { ++breaks; });
};

TEST_F(BreakScheduleTest, ABreakComesAtTheIntervalNotBeforeAndOnce) {
  onMain([&] { schedule->arm(); });
  EXPECT_EQ(armedTimers(), 1u);
  h.advance(59.999);
  EXPECT_EQ(breaks, 0);
  h.advance(0.001);
  EXPECT_EQ(breaks, 1);
  // The timer fires once: an hour more brings no second break until arm is called again.
  h.advance(3600);
  EXPECT_EQ(breaks, 1);
}

TEST_F(BreakScheduleTest, ArmingAgainOrStoppingLeavesNoOlderTimerToFire) {
  onMain([&] { schedule->arm(); });
  h.advance(30);
  onMain([&] { schedule->arm(); });
  EXPECT_EQ(armedTimers(), 1u);
  // The second arming at 30 seconds moves the break to 90. This step ends at 89.999, well past the
  // 60 at which the first timer would have fired, so a timer left over would be counted here.
  h.advance(59.999);
  EXPECT_EQ(breaks, 0);
  h.advance(0.001);
  EXPECT_EQ(breaks, 1);

  onMain([&] { schedule->arm(); });
  h.advance(59);
  onMain([&] { schedule->stop(); });
  EXPECT_EQ(armedTimers(), 0u);
  h.advance(3600);
  EXPECT_EQ(breaks, 1);
}

TEST_F(BreakScheduleTest, NothingIsArmedWithoutActivitiesOrAPositiveInterval) {
  struct Row {
    const char* what;
    std::vector<breakActivity> activities;
    int64_t minutes;
  };
  for (const Row& row : std::vector<Row>{
           {"no activities", {}, 50}, {"no interval", {walk()}, 0}, {"a negative interval", {walk()}, -5}}) {
    SCOPED_TRACE(row.what);
    onMain([&] {
      arrAllbreakActivities = row.activities;
      breakAfterMinutes = row.minutes;
      schedule->arm();
    });
    EXPECT_EQ(armedTimers(), 0u);
    // A whole day passes, so even the 50 minutes of the first row would have run out had a timer
    // been armed under another name.
    h.advance(24 * 3600);
    EXPECT_EQ(breaks, 0);
  }
}

// An arming that arms nothing still stops the timer armed before it.
TEST_F(BreakScheduleTest, ArmingWithNothingToArmStopsTheOlderTimer) {
  struct Row {
    const char* what;
    std::vector<breakActivity> activities;
    int64_t minutes;
  };
  for (const Row& row : std::vector<Row>{{"no activities", {}, 1}, {"no interval", {walk()}, 0}}) {
    SCOPED_TRACE(row.what);
    onMain([&] {
      arrAllbreakActivities = {walk()};
      breakAfterMinutes = 1;
      schedule->arm();
    });
    // Halfway through the minute the older timer is still live, so the arming below has something
    // to stop.
    h.advance(30);
    onMain([&] {
      arrAllbreakActivities = row.activities;
      breakAfterMinutes = row.minutes;
      schedule->arm();
    });
    EXPECT_EQ(armedTimers(), 0u);
    EXPECT_FALSE(schedule->isArmed());
    h.advance(24 * 3600);
    EXPECT_EQ(breaks, 0);
  }
}

TEST_F(BreakScheduleTest, TheFirstClosedGateDecidesAndTheMorningIsHeldBySameReasons) {
  struct Row {
    std::function<void(BreakScheduleTest&)> make;
    const char* breakLine;
    const char* morningLine;  // nullptr: the morning is not held back
  };
  // The rows stand in the order in which the gates are asked. The first three, which concern the
  // machine, also hold the morning back; the three about the program's own state close only the
  // break gate.
  const std::vector<Row> rows = {
      {[](auto& t) { t.setMachine([](sim::Machine& m) { m.microphoneInUse = true; }); },
       "Mic is in use, Break Activities cancelled.", "Mic is in use, Morning Habits cancelled."},
      {[](auto& t) { t.setMachine([](sim::Machine& m) { m.cameraInUse = true; }); },
       "Camera is in use, Break Activities cancelled.", "Camera is is use, Morning Habits cancelled."},
      {[](auto& t) {
         t.setMachine([](sim::Machine& m) {
           m.assertions.push_back({"zoom.us", "PreventUserIdleDisplaySleep", 0});
         });
       },
       "PreventUserIdleDisplaySleep is On: Break Activities cancelled.",
       "PreventUserIdleDisplaySleep is On: Morning Habits cancelled."},
      {[](auto&) { currentState = CURRENTSTATE::_ABORT_; }, "App is disabled, Break Activities cancelled.",
       nullptr},
      {[](auto&) { currentState = CURRENTSTATE::_SHUTOFFMAC_; },
       "App is in shutoff state, Break Activities cancelled.", nullptr},
      {[](auto&) { currentState = CURRENTSTATE::_MORNING_HABIT_; },
       "Morning habit showing, Break Activities cancelled.", nullptr},
  };
  std::string none;
  onMain([&] {
    if (closedBreakGate()) none = closedBreakGate()->log;
    if (activeMorningHoldBack()) none += activeMorningHoldBack()->log;
  });
  EXPECT_EQ(none, "");
  // Later rows apply first, so each row is checked with every later reason in force too.
  for (size_t i = rows.size(); i-- > 0;) {
    SCOPED_TRACE(rows[i].breakLine);
    std::string gate, held;
    onMain([&] {
      rows[i].make(*this);
      gate = closedBreakGate() ? closedBreakGate()->log : "";
      held = activeMorningHoldBack() ? activeMorningHoldBack()->log : "";
    });
    EXPECT_EQ(gate, rows[i].breakLine);
    EXPECT_EQ(held, rows[i].morningLine ? rows[i].morningLine : "");
  }
}

TEST_F(BreakScheduleTest, AFinishedStepWritesItsRowOrAsksForItsQuantity) {
  // Starts the file with its header alone, so that a finished step shows as exactly one more row.
  ASSERT_TRUE(h.writeFile(h.statisticsPath(), std::string(kStatisticsCsvHeader) + "\n"));
  struct Row {
    FinishedStep step;
    std::string rowStart;  // "" when the quantity screen asks instead
  };
  const std::vector<Row> rows = {
      {{CURRENTSTATE::_MORNING_HABIT_, "Stretch", 60, false, std::nullopt}, "morning routine,"},
      {{CURRENTSTATE::_EVENING_HABIT_, "Read, slowly", 45, false, std::nullopt}, "evening routine,"},
      {{CURRENTSTATE::_ACTIVITY_, "Walk", 30, false, std::nullopt}, "break,"},
      {{CURRENTSTATE::_ACTIVITY_, "Water", 30, true, "How many glasses?"}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step.name);
    const size_t before = h.statisticsRows().size();
    bool asking = false;
    onMain([&] {
      quantityCsvURL = h.statisticsPath();
      recordFinishedStep(row.step);
      auto quantity = logQuantityVcObj();
      // The quantity screen counts as asking only once its view is loaded and sits in another
      // view. Asking for the view before checking isViewLoaded could load it and blur that
      // difference.
      asking = quantity && quantity->isViewLoaded() && quantity->view()->superview();
      // Cancelling closes the question without a row, which the unchanged count below confirms.
      if (asking) quantity->btnCancelClicked();
    });
    const std::vector<std::string> written = h.statisticsRows();
    if (row.rowStart.empty()) {
      EXPECT_TRUE(asking);
      EXPECT_EQ(written.size(), before);
    } else {
      EXPECT_FALSE(asking);
      ASSERT_EQ(written.size(), before + 1);
      // rfind from position 0 can match only at the start, so this checks how the row begins.
      EXPECT_EQ(written.back().rfind(row.rowStart, 0), 0u) << written.back();
      // The commas on both sides keep 30 from matching inside a longer number such as 130.
      EXPECT_NE(written.back().find("," + std::to_string(row.step.durationSeconds) + ","), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace app
