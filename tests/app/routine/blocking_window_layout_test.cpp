// The routine screens in the full-screen blocking window: each screen's controls sit in a block
// centred in the window, on every screen a morning routine shows and after the window's frame
// changes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/controls/screen_layout.h"
#include "app/routine/ViewController.h"
#include "app/routine/firstViewController.h"
#include "app/routine/habit_progress.h"
#include "app/routine/logQuantityVc.h"
#include "app/routine/mainWindowController.h"
#include "app/routine/rememberNextHabitVc.h"
#include "app/routine/thirdVc.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;
using support::habitJson;

class ScreenLayoutTest : public support::DayOfUseTest {
 protected:
  // 08:00 on a 1440x900 screen; the morning routine (Stretch, Water with a count to log, Plan)
  // is not shown yet.
  void SetUp() override {
    support::HarnessOptions o;
    o.screens = {ui::Rect(0, 0, 1440, 900)};
    json water = habitJson("Water", 30);
    water["logQuantity"] = true;
    water["logQuantityQuestion"] = "For <activity>, how many glasses?";
    launchUsedBefore(
        o,
        support::daySettings(json::array({habitJson("Stretch", 60), water, habitJson("Plan", 45)}),
                             json::array(), json::array({habitJson("Walk", 30)})),
        "2024-01-01 07:30:00");
    onMain([] { app::mainWindowControllerObj()->showWindow(); });
  }
  ui::Window& window() { return *app::mainWindowControllerObj()->window(); }

  // The control is centred across the window, and the block holding it (the view just below its
  // screen's root) is centred both ways.
  void expectCentred(const std::string& identifier) {
    SCOPED_TRACE(identifier);
    ui::View* control = h->find(identifier);
    ASSERT_NE(control, nullptr);
    ASSERT_FALSE(control->isHiddenOrHasHiddenAncestor());
    ui::View* block = control;
    while (block->superview() && !block->superview()->viewController()) block = block->superview();
    ASSERT_NE(block->superview(), nullptr);
    const ui::Size size = window().frame().size;
    const ui::Rect c = control->frameInWindow(), b = block->frameInWindow();
    EXPECT_EQ(c.minX() + c.width() / 2, size.width / 2);
    EXPECT_EQ(b.minX() + b.width() / 2, size.width / 2);
    EXPECT_EQ(b.minY() + b.height() / 2, size.height / 2);
  }
};

// The list, a habit's timer, the finished card, the quantity overlay and the next-habit quiz, each
// swapped in while the window is up.
TEST_F(ScreenLayoutTest, EachScreenOfTheMorningRoutineIsCentred) {
  onMain([] { app::mainViewControllerObj()->showAllMorningHabits(); });
  h->advance(30);
  expectCentred("btnStartFirstHabit");
  ASSERT_TRUE(h->click("btnStartFirstHabit"));
  expectCentred("lblTimer");
  h->advance(60);  // Stretch ends
  expectCentred("btnMain");
  ASSERT_TRUE(h->click("btnMain"));
  expectCentred("lblTimer");
  h->advance(30);  // Water ends and asks for its count
  expectCentred("textFieldCount");
  ASSERT_TRUE(h->type("textFieldCount", "3"));
  ASSERT_TRUE(h->click("btnOk"));
  expectCentred("btnMain");
  onMain([] { app::thirdVcObj()->randomIntToRememberNextHabit = app::kRememberNextHabitDraw; });
  ASSERT_TRUE(h->click("btnMain"));
  ASSERT_TRUE(app::rememberNextHabitVcObj);
  expectCentred("popupBtnHabits");
}

// The quiz's answer and the next habit's Start appear below the question: nothing above them
// moves, whichever answer shows, and all of it stays in the window.
TEST_F(ScreenLayoutTest, TheQuizsAnswerMovesNothingAboveIt) {
  onMain([] { app::mainViewControllerObj()->showAllMorningHabits(); });
  h->advance(30);
  ASSERT_TRUE(h->click("btnStartFirstHabit"));
  h->advance(60);  // Stretch ends
  onMain([] { app::thirdVcObj()->randomIntToRememberNextHabit = app::kRememberNextHabitDraw; });
  ASSERT_TRUE(h->click("btnMain"));
  const char* const kept[] = {"lblTitle", "lblDescription", "lblQuestion", "popupBtnHabits"};
  std::vector<ui::Rect> before;
  for (const char* id : kept) before.push_back(h->find(id)->frameInWindow());
  for (const char* answer : {"Plan", "Water"}) {  // wrong, then right
    SCOPED_TRACE(answer);
    onMain([answer] {
      auto& popup = *app::rememberNextHabitVcObj->popupBtnHabits;
      ASSERT_TRUE(popup.userSelectItem(popup.indexOfItem(answer)));
    });
    for (size_t i = 0; i < std::size(kept); ++i)
      EXPECT_EQ(h->find(kept[i])->frameInWindow(), before[i]) << kept[i];
    for (const char* id : {"lblSelectionResult", "btnStartNextHabit"}) {
      const ui::Rect f = h->find(id)->frameInWindow();
      EXPECT_FALSE(h->find(id)->isHiddenOrHasHiddenAncestor()) << id;
      EXPECT_TRUE(f.minY() >= 0 && f.maxY() <= window().frame().height()) << id;
      EXPECT_LT(f.maxY(), before.back().minY()) << id << " below the choice";
    }
  }
}

TEST_F(ScreenLayoutTest, TheBlocksFollowTheWindowsFrame) {
  onMain([] { app::mainViewControllerObj()->showAllMorningHabits(); });
  h->advance(30);
  ASSERT_TRUE(h->click("btnStartFirstHabit"));
  h->advance(60);
  ASSERT_TRUE(h->click("btnMain"));
  h->advance(30);  // the quantity overlay over Water's finished card
  ASSERT_TRUE(h->find("textFieldCount"));
  for (ui::Rect frame : {ui::Rect(0, 0, 1920, 1080), ui::Rect(0, 0, 1280, 800), ui::Rect(0, 0, 1440, 900)}) {
    SCOPED_TRACE(frame.width());
    onMain([&] { window().setFrame(frame, true); });
    expectCentred("textFieldCount");
    // The overlay still covers the whole window.
    EXPECT_EQ(app::logQuantityVcObj()->view()->frameInWindow(),
              ui::Rect(0, 0, frame.width(), frame.height()));
  }
}

// The welcome's image rises above its title: it stays inside its block (a widget shows nothing
// outside its parent) and clear of the title, at the height its mode asks scaled for the screen,
// in each mode of the list screen too.
TEST_F(ScreenLayoutTest, TheWelcomeAndListImageStaysInsideItsBlock) {
  struct Mode {
    std::function<void()> show;
    double countDown;
  };
  const Mode modes[] = {
      {[] { app::mainViewControllerObj()->showFirstTimeVc(); }, 0},
      {[] { app::mainViewControllerObj()->showAllMorningHabits(); }, 30},
  };
  for (const Mode& mode : modes) {
    onMain(mode.show);
    h->advance(mode.countDown);
    expectCentred("btnStartFirstHabit");
    ui::View& image = *app::firstViewControllerObj()->imgView;
    ASSERT_NE(image.superview(), nullptr);
    const ui::Rect block = image.superview()->bounds(), f = image.frame();
    EXPECT_GE(f.minY(), 0);
    EXPECT_LE(f.maxY(), block.height());
    EXPECT_LT(app::firstViewControllerObj()->lblTitle->frame().maxY(), f.minY());
    EXPECT_EQ(f.height(), std::floor(160 * app::ScreenMetrics::forHeight(900).imageScale));
  }
}

}  // namespace

namespace {

TEST_F(ScreenLayoutTest, TheFarewellLineSpansTheWindowAcrossItsMiddle) {
  ui::TextField& message = *app::mainViewControllerObj()->lblMessage;
  for (ui::Rect frame : {ui::Rect(0, 0, 1440, 900), ui::Rect(0, 0, 1920, 1080)}) {
    onMain([&] { window().setFrame(frame, true); });
    const ui::Rect m = message.frameInWindow();
    EXPECT_EQ(m.minX(), 0);
    EXPECT_EQ(m.width(), frame.width());
    EXPECT_EQ(m.minY() + m.height() / 2, frame.height() / 2);
    EXPECT_GT(m.height(), 0);
  }
}

}  // namespace
