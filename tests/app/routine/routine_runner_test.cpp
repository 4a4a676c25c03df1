// A break walked as its screens walk it: the activities in their order, the one each finished
// screen announces, and the one that then runs.
#include "app/routine/routine_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/support/day.h"
#include "tests/support/harness.h"

namespace app {
namespace {

// A flag left at its default stays unset instead of being stored as false, so the rows also cover
// activities that carry no value. In office mode that matters: "Y" and "A" have no office value
// and are expected to drop out just as an explicit false does.
breakActivity activity(const char* name, bool everyBreak = false, std::optional<bool> officeFriendly = {}) {
  breakActivity a;
  a.name = name;
  a.durationSeconds = 30;
  if (everyBreak) a.IncludeInEveryBreak = true;
  a.isOfficeFriendly = officeFriendly;
  return a;
}

struct Walk {
  std::vector<std::string> ran;
  std::vector<std::string> announced;  // "" where the finished screen offers the unlock
};

// The start screen's button, then each finished screen's announcement and button, to the end.
Walk walkBreak() {
  Walk walk;
  if (!prepareBreak()) return walk;
  // -1 stands for the start screen, where no activity has finished yet.
  int64_t last = -1;
  // The bound turns a break that never reaches its end step into a test failure instead of a hang.
  for (int guard = 0; guard < 20; ++guard) {
    std::optional<breakActivity> running;
    switch (breakStepAfter(last)) {
      case BreakStep::startFirst:
        running = currentBreakActivity();
        break;
      case BreakStep::goOn:
        running = nextBreakActivity();
        break;
      case BreakStep::end:
        return walk;
    }
    // A step that promised an activity but got none leaves a marker in `ran` and nothing in
    // `announced`, so the caller's comparisons fail and no empty optional is read.
    if (!running) {
      walk.ran.push_back("<nothing>");
      return walk;
    }
    walk.ran.push_back(running->name.value_or(""));
    // The index is read only after the activity was fetched, because the runner keeps it in shared
    // state. The announcement is then asked for the activity that just ran, before the next turn
    // of the loop fetches its successor.
    last = currentActivityIndex;
    std::optional<breakActivity> next = announceNextBreakActivity(last);
    walk.announced.push_back(next ? next->name.value_or("") : "");
  }
  ADD_FAILURE() << "the break never ends";
  return walk;
}

class RoutineRunnerTest : public ::testing::Test {
 protected:
  void onMain(const std::function<void()>& fn) { support::onMain(h, fn); }
  support::Harness h{support::bareProgram()};
};

TEST_F(RoutineRunnerTest, ABreakRunsItsIncludedActivitiesThenTheOneItAnnounced) {
  struct Row {
    const char* what;
    std::vector<breakActivity> activities;
    bool officeMode;
    std::vector<std::string> includedRun;  // then one drawn optional, when `optional` is not empty
    std::vector<std::string> optional;
  };
  const std::vector<Row> rows = {
      {"optional only: one drawn", {activity("A"), activity("B"), activity("C")}, false, {}, {"A", "B", "C"}},
      {"included, then one drawn",
       {activity("M1", true), activity("X"), activity("M2", true), activity("Y")},
       false,
       {"M1", "M2"},
       {"X", "Y"}},
      {"included only", {activity("M1", true), activity("M2", true)}, false, {"M1", "M2"}, {}},
      {"office mode keeps the office-friendly",
       {activity("M1", true, false), activity("M2", true, true), activity("X", false, true), activity("Y")},
       true,
       {"M2"},
       {"X"}},
      {"office mode with none office-friendly", {activity("A"), activity("M", true)}, true, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Enough breaks that every optional activity is drawn at least once.
    std::set<std::string> drawn;
    for (int round = 0; round < 12; ++round) {
      Walk walk;
      onMain([&] {
        arrAllbreakActivities = row.activities;
        isOfficeModeEnabled = row.officeMode;
        walk = walkBreak();
      });
      // The clamp keeps the range inside a walk that came out too short; the comparison below then
      // reports the difference.
      std::vector<std::string> included(walk.ran.begin(),
                                        walk.ran.begin() + std::min(walk.ran.size(), row.includedRun.size()));
      EXPECT_EQ(included, row.includedRun);
      // These sizes are asserted because the lines below index into `announced` and take the last
      // element of `ran`.
      ASSERT_EQ(walk.ran.size(), row.includedRun.size() + (row.optional.empty() ? 0 : 1));
      ASSERT_EQ(walk.announced.size(), walk.ran.size());
      // Each finished screen announces what runs next; the last offers the unlock.
      for (size_t i = 0; i + 1 < walk.ran.size(); ++i) EXPECT_EQ(walk.announced[i], walk.ran[i + 1]);
      if (!walk.announced.empty()) {
        EXPECT_EQ(walk.announced.back(), "");
      }
      // Included activities run first, so the last one that ran is the drawn one.
      if (!row.optional.empty()) drawn.insert(walk.ran.back());
    }
    // Equality checks both directions: each optional activity turned up in some round, and nothing
    // outside the list was ever drawn.
    EXPECT_EQ(drawn, std::set<std::string>(row.optional.begin(), row.optional.end()));
  }
}

TEST_F(RoutineRunnerTest, AHabitOutsideItsRoutineIsNone) {
  onMain([] {
    habit stretch;
    stretch.name = "Stretch";
    arrAllMorningHabits = {stretch};
    arrAllEveningHabits = {};
  });
  struct Row {
    bool morning;
    int64_t index;
    bool found;
  };
  // The morning list holds one habit, so index 0 is found, while 1 (just past the end) and -1 are
  // not. The evening list is empty, so even 0 finds nothing.
  for (const Row& row :
       std::vector<Row>{{true, 0, true}, {true, 1, false}, {true, -1, false}, {false, 0, false}}) {
    bool found = false;
    onMain([&] { found = routineHabit(row.morning, row.index).has_value(); });
    EXPECT_EQ(found, row.found) << row.morning << " " << row.index;
  }
}

}  // namespace
}  // namespace app
