// The routine's cover drawn and driven by the real presenter: on each of its screens the first
// keyboard focus is never the Abort button and Space starts no abort; Tab reaches Abort, and
// Space there starts it.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/routine/mainWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/desktop/drawn_keys.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;
using support::habitJson;

class CoverKeyboardTest : public desktoptest::DrawnKeysTest {
 protected:
  // 07:30 on a later day of use: the morning list of two habits counts down on the cover.
  void SetUp() override {
    desktoptest::ensureQt();
    launchToTheMorningList(ui::Rect(0, 0, 800, 800),
                           json::array({habitJson("Water", 60), habitJson("Stretch", 60)}));
    if (HasFatalFailure()) return;
    takeKeys([]() -> ui::Window& { return *app::mainWindowControllerObj()->window(); });
  }
};

TEST_F(CoverKeyboardTest, SpaceNeverAbortsUntilTabReachesAbort) {
  struct Step {
    const char* screen;
    // How the person goes on to the next screen (by the mouse, as the focus must not follow it).
    std::function<void()> next;
  };
  const std::vector<Step> steps = {
      {"the list counting down", [this] { h->advance(31); }},
      {"the list's start button", [this] { ASSERT_TRUE(h->click("btnStartFirstHabit")); }},
      {"the habit's timer", [this] { h->advance(61); }},
      {"the habit finished", [] {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.screen);
    draw();
    EXPECT_NE(focused(), "btnAbort");
    press(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_NE(app::currentState, app::CURRENTSTATE::_ABORT_) << "Space started the abort";
    step.next();
  }
  // Abort is a Tab away, and Space on it, once chosen, starts the abort road.
  for (int i = 0; i < 12 && focused() != "btnAbort"; ++i) press(Qt::Key_Tab);
  ASSERT_EQ(focused(), "btnAbort");
  press(Qt::Key_Space, Qt::NoModifier, " ");
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_ABORT_);
}

}  // namespace
