// The password gate over the preferences, drawn and driven by the real presenter: Tab and
// Shift-Tab never take the keyboard focus onto the tabs beneath, Space presses nothing there, and
// once the gate has gone the tabs take the keys again.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "app/preferences/preferencesWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/password_store.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/ui/window.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/desktop/drawn_keys.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;
using support::habitJson;

constexpr const char* kPassword = "open sesame";

class GateKeyboardTest : public desktoptest::DrawnKeysTest {
 protected:
  // 10:00, the routine done, a password stored: the preferences open under their gate, drawn.
  void SetUp() override {
    desktoptest::ensureQt();
    support::HarnessOptions o;
    o.start = "2024-01-02 10:00:00";
    launchUsedBefore(o,
                     support::daySettings(json::array({habitJson("Water", 60)}), json::array(),
                                          json::array({habitJson("Walk", 30)})),
                     "2024-01-02 07:30:00", [](support::Harness& m) {
                       m.defaults().set(app::kUserdefaultsAppPassword,
                                        os::Value::string(*app::passwordRecord(
                                            kPassword, app::kPasswordIterationsAtLeast)));
                       m.defaults().set(app::kUserdefaultsReducedMotion, os::Value::boolean(false));
                     });
    onMain([] { app::appdelegate()->menuItem_Preferences(); });
    takeKeys([]() -> ui::Window& { return window(); });
  }
  static ui::Window& window() { return *app::preferencesWindowControllerObj()->window(); }
};

TEST_F(GateKeyboardTest, TabAndSpaceStayOnTheGateUntilItHasGone) {
  ASSERT_NE(top, nullptr);
  ASSERT_EQ(focused(), "textFieldPassword");
  const std::set<std::string> gateButtons = {"btnResetPassword", "btnCancel", "btnOk"};
  const std::optional<bool> pomodoro = h->defaults().boolean(app::kUserdefaultsPomodoroModeEnabled);
  std::set<std::string> reached;
  for (int i = 0; i < 12; ++i) {
    press(i < 6 ? Qt::Key_Tab : Qt::Key_Backtab, i < 6 ? Qt::NoModifier : Qt::ShiftModifier);
    reached.insert(focused());
    // Space wherever the focus went, but on the gate's own buttons.
    if (!gateButtons.count(focused())) press(Qt::Key_Space, Qt::NoModifier, " ");
  }
  for (const std::string& id : reached)
    EXPECT_TRUE(id == "textFieldPassword" || gateButtons.count(id)) << id << " took the focus under the gate";
  EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsReducedMotion), std::optional<bool>(false));
  EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsPomodoroModeEnabled), pomodoro);
  EXPECT_TRUE(window().isVisible());

  // The right password: the gate goes and the tab beneath takes the keyboard again.
  ASSERT_TRUE(h->type("textFieldPassword", kPassword));
  ASSERT_TRUE(h->click("btnOk"));
  draw();
  std::set<std::string> after;
  for (int i = 0; i < 4; ++i) {
    press(Qt::Key_Tab);
    after.insert(focused());
  }
  EXPECT_TRUE(after.count("checkBoxReduceMotion"))
      << "the tab's controls take the focus once the gate has gone";
}

}  // namespace
