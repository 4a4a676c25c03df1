// The focus start window under a real window manager: opened from the preferences, or while the
// last block's questions wait, both of which stay above ordinary windows, it comes up in front of
// them. The checks run in a child process on an X server and openbox of the test's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "app/controls/commonWindowController.h"
#include "app/preferences/focusPreferencesVc.h"
#include "app/preferences/focus_type_rules.h"
#include "app/preferences/preferencesWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "platform/desktop/renderer.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/desktop/window_manager.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;

TEST(FocusWindowStacking, TheStartWindowComesUpInFrontUnderAWindowManager) {
  desktoptest::runUnderWindowManager("FocusWindowStackingChild.*");
}

class FocusWindowStackingChild : public support::DayOfUseTest {};

TEST_F(FocusWindowStackingChild, TheStartWindowStandsAboveThePreferencesAndTheWaitingQuestions) {
  const char* display = std::getenv(desktoptest::kWindowManagerDisplay);
  if (!display) GTEST_SKIP() << "run by FocusWindowStacking in a process of its own";
  static int argc = 1;
  static char name[] = "test_desktop";
  static char* argv[] = {name, nullptr};
  desktoptest::testApplication() = new QApplication(argc, argv);  // ended with the program
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  desktoptest::XLook look(display);
  ASSERT_TRUE(look.connected());

  launchUsedBefore({.start = "2024-01-01 14:15:00"},
                   support::daySettings(json::array({support::habitJson("Water", 60)}), json::array(),
                                        json::array({support::habitJson("Walk", 30)})),
                   "2024-01-01 07:30:00", [](support::Harness& m) {
                     m.defaults().set(
                         app::kUserdefaultsArrFocusTypes,
                         os::Value::array({os::Value::dict(app::newFocusType("Work", "FF0000")),
                                           os::Value::dict(app::newFocusType("Write", "00FF00"))}));
                   });
  {
    desktop::Renderer renderer;
    renderer.keyWindow = [] { return ui::Application::shared().keyWindow(); };
    // Drawn, then given time until the window manager stacks `front` above `behind` (or gives up).
    auto standsAbove = [&](ui::Window& front, ui::Window& behind) {
      renderer.renderAll(ui::Application::shared().windows());
      for (int i = 0; i < 100; ++i) {
        QCoreApplication::processEvents();
        QWidget* f = renderer.widgetFor(front);
        QWidget* b = renderer.widgetFor(behind);
        std::vector<uint32_t> order = look.stacking();
        auto fi = f ? std::find(order.begin(), order.end(), static_cast<uint32_t>(f->winId())) : order.end();
        auto bi = b ? std::find(order.begin(), order.end(), static_cast<uint32_t>(b->winId())) : order.end();
        if (fi != order.end() && bi != order.end() && fi > bi) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return false;
    };
    ui::Window& startWindow = *app::startingFocusWindowControllerObj()->window();
    onMain([] { app::preferencesWindowControllerObj()->showOnTab(app::kFocusTabIndex); });
    onMain([] {
      dynamic_cast<app::focusPreferencesVc&>(*app::focusPreferencesVcObj)
          .tblViewFocusType->selectRowIndexes({0});
    });
    ASSERT_TRUE(h->click("toggleButton"));
    ui::Window& preferences = *app::preferencesWindowControllerObj()->window();
    ASSERT_TRUE(startWindow.isVisible() && preferences.isVisible());
    EXPECT_TRUE(standsAbove(startWindow, preferences)) << "the start window opened behind the preferences";

    ASSERT_TRUE(h->click("btnStartFocus"));
    h->advance(20 * 60);
    ui::Window& questions = *app::endingFocusWindowControllerObj->window();
    ASSERT_TRUE(questions.isVisible());
    ASSERT_TRUE(h->clickStatusItem());
    ASSERT_TRUE(h->click("btnFocusRow1"));
    ASSERT_TRUE(startWindow.isVisible());
    EXPECT_TRUE(standsAbove(startWindow, questions))
        << "the start window opened behind the waiting questions";
  }
  desktoptest::reportPassedUnderWindowManager();
}

}  // namespace
