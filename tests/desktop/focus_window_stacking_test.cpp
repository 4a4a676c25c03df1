// The focus windows under a real window manager: the focus start window, opened from the
// preferences or while the last block's completion window stands, both of which stay above
// ordinary windows, comes up in front of them; and a break's cover lies above the completion
// window ("You did it!") and has the keyboard, whether it came before that window or after. The
// checks run in child processes on an X server and openbox of the test's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "app/controls/commonWindowController.h"
#include "app/preferences/focusPreferencesVc.h"
#include "app/preferences/focus_type_rules.h"
#include "app/preferences/preferencesWindowController.h"
#include "app/routine/mainWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "platform/desktop/renderer.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/desktop/window_manager.h"
#include "tests/linux/x_server.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;

TEST(FocusWindowStacking, TheStartWindowComesUpInFrontUnderAWindowManager) {
  desktoptest::runUnderWindowManager("FocusWindowStackingChild.TheStartWindow*");
}

TEST(FocusWindowStacking, TheBreaksCoverLiesAboveTheQuestionsUnderAWindowManager) {
  desktoptest::runUnderWindowManager("FocusWindowStackingChild.TheCover*");
}

class FocusWindowStackingChild : public support::DayOfUseTest {
 protected:
  // False in the parent process, which skips.
  bool startQt() {
    display_ = std::getenv(desktoptest::kWindowManagerDisplay);
    if (!display_) return false;
    desktoptest::ensureQt(/*onDisplay=*/true);
    EXPECT_EQ(QGuiApplication::platformName(), "xcb");
    look_ = std::make_unique<desktoptest::XLook>(display_);
    keyboard_ = std::make_unique<linuxhost::testing::XConnection>(display_);
    EXPECT_TRUE(look_->connected() && keyboard_->connected());
    return true;
  }
  // 14:15 on a day of use with two focus types; a break every 50 minutes, the first at 15:05.
  void launchDay() {
    launchUsedBefore(
        {.start = "2024-01-01 14:15:00"},
        support::daySettings(json::array({support::habitJson("Water", 60)}), json::array(),
                             json::array({support::habitJson("Walk", 30)})),
        "2024-01-01 07:30:00", [](support::Harness& m) {
          m.defaults().set(
              app::kUserdefaultsArrFocusTypes,
              os::Value::array(
                  {os::Value::dict(app::storedFocusType(app::newFocusType("Work", "FF0000"))),
                   os::Value::dict(app::storedFocusType(app::newFocusType("Write", "00FF00")))}));
        });
  }
  // Drawn, then given time (two seconds at the most) until the window manager stacks `front`
  // above `behind` (when given) and, with `keyboard`, the keyboard is on `front`.
  bool settles(desktop::Renderer& renderer, ui::Window& front, ui::Window* behind, bool keyboard) {
    for (int i = 0; i < 100; ++i) {
      renderer.renderAll(ui::Application::shared().windows());
      QCoreApplication::processEvents();
      QWidget* f = renderer.widgetFor(front);
      QWidget* b = behind ? renderer.widgetFor(*behind) : nullptr;
      std::vector<uint32_t> order = look_->stacking();
      auto fi = f ? std::find(order.begin(), order.end(), static_cast<uint32_t>(f->winId())) : order.end();
      auto bi = b ? std::find(order.begin(), order.end(), static_cast<uint32_t>(b->winId())) : order.begin();
      if (fi != order.end() && bi != order.end() && (!b || fi > bi) &&
          (!keyboard || keyboard_->inputFocus() == f->winId()))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  const char* display_ = nullptr;
  std::unique_ptr<desktoptest::XLook> look_;
  std::unique_ptr<linuxhost::testing::XConnection> keyboard_;
};

TEST_F(FocusWindowStackingChild, TheStartWindowStandsAboveThePreferencesAndTheWaitingQuestions) {
  if (!startQt()) GTEST_SKIP() << "run by FocusWindowStacking in a process of its own";
  launchDay();
  {
    desktop::Renderer renderer;
    renderer.keyWindow = [] { return ui::Application::shared().keyWindow(); };
    ui::Window& startWindow = *app::startingFocusWindowControllerObj()->window();
    onMain([] { app::preferencesWindowControllerObj()->showOnTab(app::kFocusTabIndex); });
    onMain([] {
      dynamic_cast<app::focusPreferencesVc&>(*app::focusPreferencesVcObj)
          .tblViewFocusType->selectRowIndexes({0});
    });
    ASSERT_TRUE(h->click("toggleButton"));
    ui::Window& preferences = *app::preferencesWindowControllerObj()->window();
    ASSERT_TRUE(startWindow.isVisible() && preferences.isVisible());
    EXPECT_TRUE(settles(renderer, startWindow, &preferences, false))
        << "the start window opened behind the preferences";

    ASSERT_TRUE(h->click("btnStartFocus"));
    h->advance(20 * 60);
    ui::Window& questions = *app::endingFocusWindowControllerObj->window();
    ASSERT_TRUE(questions.isVisible());
    ASSERT_TRUE(h->clickStatusItem());
    ASSERT_TRUE(h->click("btnFocusRow1"));
    ASSERT_TRUE(startWindow.isVisible());
    EXPECT_TRUE(settles(renderer, startWindow, &questions, false))
        << "the start window opened behind the waiting questions";
  }
  desktoptest::reportPassedUnderWindowManager();
}

TEST_F(FocusWindowStackingChild, TheCoverStandsAboveTheQuestionsAndHasTheKeyboardWhicheverCameFirst) {
  if (!startQt()) GTEST_SKIP() << "run by FocusWindowStacking in a process of its own";
  for (bool questionsFirst : {true, false}) {
    SCOPED_TRACE(questionsFirst ? "the questions, then the break" : "the break, then the questions");
    launchDay();
    desktop::Renderer renderer;
    renderer.keyWindow = [] { return ui::Application::shared().keyWindow(); };
    // A 20-minute block from the status menu: begun now it ends at 14:35, begun at 14:50 at
    // 15:10; the break comes at 15:05.
    if (!questionsFirst) h->advanceTo("2024-01-01 14:50:00");
    ASSERT_TRUE(h->clickStatusItem());
    ASSERT_TRUE(h->click("btnFocusRow1"));
    ASSERT_TRUE(h->click("btnStartFocus"));
    renderer.renderAll(ui::Application::shared().windows());
    if (questionsFirst) {
      h->advanceTo("2024-01-01 14:35:00");
      ASSERT_TRUE(settles(renderer, *app::endingFocusWindowControllerObj->window(), nullptr, true))
          << "the questions never had the keyboard";
    }
    h->advanceTo("2024-01-01 15:05:00");
    ASSERT_TRUE(blockingWindowVisible());
    if (!questionsFirst) h->advanceTo("2024-01-01 15:10:00");
    ui::Window& questions = *app::endingFocusWindowControllerObj->window();
    ASSERT_TRUE(questions.isVisible()) << "the block's questions";
    ui::Window& cover = *app::loadedBlockingWindow();
    EXPECT_EQ(ui::Application::shared().keyWindow(), &cover);
    EXPECT_TRUE(settles(renderer, cover, &questions, true))
        << "the questions window lies over the break, or holds the keyboard";
    // And stays so: nothing of the window manager's own puts it back on top a moment later.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(settles(renderer, cover, &questions, true));
  }
  desktoptest::reportPassedUnderWindowManager();
}

}  // namespace
