// The application object's cover windows on the other screens.
#include "tests/app/shell/app_delegate_fixture.h"

namespace {

using app_delegate_test::AppDelegateTest;
using support::at;

// --- cover windows -----------------------------------------------------------------------------

TEST_F(AppDelegateTest, CoverWindowsFillEveryOtherScreenAndFollowAHotPlug) {
  // The third screen has a negative x because it lies to the left of the first, so a cover must
  // use the screen's own origin.
  const ui::Rect first(0, 0, 1440, 900), second(1440, 0, 2560, 1440), third(-1920, 0, 1920, 1080);
  machine("2024-01-02 07:30:00", {first, second});
  usedBefore();
  launch();
  // At 07:30 the morning habit is showing, and the covers come with it. Two screens give one
  // cover, since the first screen holds the main window.
  ASSERT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
  ASSERT_EQ(app::arrWindows.size(), 1u);
  auto cover = app::arrWindows[0];
  EXPECT_TRUE(cover->isVisible());
  EXPECT_EQ(cover->frame(), second);
  EXPECT_EQ(cover->contentViewController()->className(), "blankController");
  EXPECT_EQ(cover->levelKey(), ui::WindowLevelKey::maximumWindow);

  // A second call keeps the windows.
  onMain([] { app::appdelegate()->showExtraWindows(); });
  ASSERT_EQ(app::arrWindows.size(), 1u);
  // The same window object must still be there, not a new one with an equal frame.
  EXPECT_EQ(app::arrWindows[0], cover);

  sim::Machine m = h->machine();
  m.screens.push_back(ui::Screen{7, third});
  h->setMachine(m);
  ASSERT_EQ(app::arrWindows.size(), 2u);
  // Plugging in a screen replaces the covers instead of adding one: the old window is hidden, and
  // new ones are made for the second and third screens.
  EXPECT_NE(app::arrWindows[0], cover);
  EXPECT_FALSE(cover->isVisible());
  EXPECT_EQ(app::arrWindows[0]->frame(), second);
  EXPECT_EQ(app::arrWindows[1]->frame(), third);
  EXPECT_EQ(app::mainWindowControllerObj()->window()->frame(), ui::Rect(0, 0, 1440, 900));

  // Unplugged down to one screen: the next showing removes the covers.
  m.screens = {ui::Screen{1, first}};
  h->setMachine(m);
  onMain([] { app::appdelegate()->showExtraWindows(); });
  EXPECT_TRUE(app::arrWindows.empty());
}

// The habit was already shown at 07:30 that day, so at 11:00 no blocking window is up and the new
// screen gets no cover.
TEST_F(AppDelegateTest, HotPlugWhileTheBlockingWindowIsHiddenChangesNothing) {
  machine("2024-01-02 11:00:00", {ui::Rect(0, 0, 1440, 900)});
  usedBefore();
  set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-02 07:30:00")));
  launch();
  sim::Machine m = h->machine();
  m.screens.push_back(ui::Screen{2, ui::Rect(1440, 0, 1920, 1080)});
  h->setMachine(m);
  EXPECT_TRUE(app::arrWindows.empty());
}

}  // namespace
