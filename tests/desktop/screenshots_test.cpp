// The screenshot tool reaches each main screen of the program and draws it at the screen's size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/desktop/desktop_fixture.h"
#include "tools/quorvel-screenshots/shots.h"

namespace {

// One row of the table below: a shot's name and the program state it has to report, both compared
// as exact text.
struct Expected {
  std::string name;
  std::string state;
};

TEST(ScreenshotsTest, EveryScreenIsReachedAndDrawnAtTheScreenSize) {
  desktoptest::ensureQt();
  // The rows stand in the order the tool takes its shots, since they are compared by index: a
  // screen added in the middle needs its row at the same place.
  const std::vector<Expected> expected = {
      {"welcome", "_BREATHING_/_READY_"},
      {"morning-list", "_MORNING_HABIT_/_READY_"},
      {"habit-timer", "_MORNING_HABIT_/_RUNNING_"},
      {"habit-finished", "_MORNING_HABIT_/_FINISHED_"},
      {"next-habit-quiz", "_MORNING_HABIT_/_FINISHED_"},
      {"next-habit-quiz-answered", "_MORNING_HABIT_/_FINISHED_"},
      {"log-quantity", "_MORNING_HABIT_/_FINISHED_"},
      {"abort-count-down", "_ABORT_/_FINISHED_"},
      {"abort-reason", "_ABORT_/_FINISHED_"},
      {"password-gate", "_MORNING_HABIT_/_READY_"},
      {"quit-count-down", "_NOTHING_/_READY_"},
      {"quit-reason", "_NOTHING_/_READY_"},
      {"status-menu", "_NOTHING_/_READY_"},
      {"focus-start", "_NOTHING_/_READY_"},
      {"focus-abort", "_NOTHING_/_READY_"},
      {"focus-completed", "_NOTHING_/_READY_"},
      {"discourage-default", "_NOTHING_/_READY_"},
      {"pomodoro", "_NOTHING_/_READY_"},
      {"preferences-password", "_NOTHING_/_READY_"},
      {"preferences-settings", "_NOTHING_/_READY_"},
      {"preferences-focus-types", "_NOTHING_/_READY_"},
      {"break-start", "_ACTIVITY_/_READY_"},
      {"focus-summary", "_FOCUS_SUMMARY_/_READY_"},
      {"shut-off", "_SHUTOFFMAC_/_RUNNING_"},
      {"shut-off-emergency", "_SHUTOFFMAC_/_RUNNING_"},
      {"shut-off-unlock", "_SHUTOFFMAC_/_RUNNING_"},
  };
  // With `only` left unset, the tool takes its whole list, which the table has to match in full.
  screenshots::Options options;
  options.screenSize = QSize(1024, 768);
  auto shots = screenshots::takeShots(options);
  // This has to stop the test on a mismatch: the loop indexes `expected` by the number of shots,
  // and `shots[0]` is read after it.
  ASSERT_EQ(shots.size(), expected.size());
  for (std::size_t i = 0; i < shots.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(shots[i].name, expected[i].name);
    EXPECT_EQ(shots[i].problem, "");
    EXPECT_EQ(shots[i].state, expected[i].state);
    EXPECT_EQ(shots[i].image.size(), options.screenSize);
  }
  // Something of the screen is drawn, not only the window's background.
  const QImage& welcome = shots[0].image;
  int drawn = 0;
  // Every second pixel each way is compared with the top left one, taken as the background: at
  // 1024x768 that is 512 * 384 = 196608 samples, of which more than 100 must differ.
  for (int y = 0; y < welcome.height(); y += 2)
    for (int x = 0; x < welcome.width(); x += 2) drawn += welcome.pixel(x, y) != welcome.pixel(0, 0);
  EXPECT_GT(drawn, 100);
}

TEST(ScreenshotsTest, SameShotsOnEveryRun) {
  desktoptest::ensureQt();
  screenshots::Options options;
  options.screenSize = QSize(800, 600);
  options.only = {"habit-timer", "break-start"};
  auto first = screenshots::takeShots(options);
  auto second = screenshots::takeShots(options);
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  for (std::size_t i = 0; i < first.size(); ++i) {
    SCOPED_TRACE(first[i].name);
    EXPECT_EQ(first[i].problem, "");
    // Two null images compare equal, so without this check two failed drawings would pass as the
    // same shot.
    EXPECT_FALSE(first[i].image.isNull());
    // QImage compares size and pixels here, so one differing pixel between the runs fails the
    // test.
    EXPECT_TRUE(first[i].image == second[i].image);
  }
}

}  // namespace
