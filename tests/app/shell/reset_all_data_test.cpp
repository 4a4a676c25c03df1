// The reset shortcut (Control-Command-K) on the simulated machine: the password first when one is
// stored, in a window of its own; then one question whose Yes wipes every preference and starts a
// first run, and whose No keeps everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/commonWindowController.h"
#include "app/leaving/enterPasswordVc.h"
#include "app/routine/mainWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/password_store.h"
#include "app/shared/state.h"
#include "platform/ui/alert.h"
#include "platform/ui/event.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"

namespace {

using app::CURRENTSTATE;
using nlohmann::json;
using support::habitJson;

constexpr const char* kPassword = "s3cret-Pass";
constexpr const char* kQuestion =
    "Are you sure you want to reset Quorvel? All your settings will be deleted.";

struct Seen {
  std::string message;
  std::vector<std::string> buttons;
  ui::Window* sheetParent = nullptr;
};

class ResetAllDataTest : public support::DayOfUseTest {
 protected:
  // A later day of use at `start`, today's routine shown at 07:30, the password stored or not.
  void launch(const std::string& start, bool withPassword) {
    support::HarnessOptions o;
    o.start = start;
    launchUsedBefore(
        o,
        support::daySettings(json::array({habitJson("Water", 60)}), json::array({habitJson("Tidy", 60)}),
                             json::array({habitJson("Walk", 30)})),
        "2024-01-02 07:30:00", [withPassword](support::Harness& m) {
          if (withPassword)
            m.defaults().set(app::kUserdefaultsAppPassword, os::Value::string(*app::passwordRecord(
                                                                kPassword, app::kPasswordIterationsAtLeast)));
        });
  }
  bool pressShortcut() {
    return h->key(ui::KeyCode::k, ui::ModifierFlags::control | ui::ModifierFlags::command);
  }
  // The next alert, answered with `button`; what it showed lands in `seen`.
  void answer(int button, Seen& seen) {
    h->answerNextAlertWith([&seen, button](ui::Alert& a) {
      seen = {a.messageText, a.buttonTitles(), a.window().sheetParent()};
      return button;
    });
  }
  ui::Window* resetWindow() { return app::resetWcObj ? app::resetWcObj->window() : nullptr; }
  bool resetWindowVisible() { return resetWindow() && resetWindow()->isVisible(); }
  void typePassword(const std::string& text) {
    ASSERT_TRUE(h->type("textFieldPassword", text));
    ASSERT_TRUE(h->click("btnOk"));
  }
  size_t alerts() { return h->events("alert").size(); }
  // Every preference stands as it did: the settings document and the password among them.
  void expectKept(bool withPassword) {
    EXPECT_TRUE(h->isRunning());
    EXPECT_EQ(h->instance(), 1);
    EXPECT_TRUE(h->defaults().has(app::kUserdefaultsSelectedJson));
    EXPECT_TRUE(h->defaults().has(app::kUserdefaultsFirstRun));
    EXPECT_EQ(h->defaults().has(app::kUserdefaultsAppPassword), withPassword);
    EXPECT_TRUE(h->platformOperations("relaunch").empty());
  }
  // The wiped instance has ended and the relaunched one starts afresh: the welcome, no password.
  void expectWipedAndRelaunched() {
    EXPECT_FALSE(h->isRunning());
    EXPECT_EQ(h->platformOperations("relaunch").size(), 1u);
    EXPECT_FALSE(h->defaults().has(app::kUserdefaultsAppPassword));
    EXPECT_FALSE(h->defaults().has(app::kUserdefaultsSelectedJson));
    ASSERT_TRUE(h->completeRelaunch());
    EXPECT_EQ(h->instance(), 2);
    EXPECT_TRUE(app::isFirstRun);
    EXPECT_EQ(app::currentState, CURRENTSTATE::_BREATHING_);
    // Files stay: the debug log still holds the first instance's lines.
    EXPECT_EQ(count("Reset of all data confirmed"), 1);
  }
};

TEST_F(ResetAllDataTest, WithoutAPasswordOneQuestionNoKeepsEverythingYesStartsAfresh) {
  launch("2024-01-02 10:00:00", false);
  const size_t activations = h->platformOperations("activate").size();
  Seen seen;
  answer(1, seen);
  ASSERT_TRUE(pressShortcut());
  EXPECT_EQ(seen.message, kQuestion);
  EXPECT_NE(std::find(h->console().begin(), h->console().end(), "Pressed at 2024-01-02 10:00:00 +0000"),
            h->console().end())
      << "in UTC, the machine's zone aside";
  EXPECT_EQ(seen.buttons, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(seen.sheetParent, nullptr) << "no key window: a modal alert";
  EXPECT_FALSE(resetWindowVisible());
  EXPECT_EQ(h->platformOperations("activate").size(), activations) << "the program stays behind";
  expectKept(false);

  answer(0, seen);
  ASSERT_TRUE(pressShortcut());
  expectWipedAndRelaunched();
}

TEST_F(ResetAllDataTest, AStoredPasswordComesFirstInTheResetWindowsOwnGate) {
  launch("2024-01-02 10:00:00", true);
  ASSERT_TRUE(pressShortcut());
  EXPECT_EQ(alerts(), 0u) << "no question before the password";
  ASSERT_TRUE(resetWindowVisible());
  EXPECT_EQ(resetWindow()->levelKey(), ui::WindowLevelKey::numberOfKeys);
  EXPECT_EQ(count("Showing enter password view from reset"), 1);
  auto gate = app::resetPasswordVcObj;
  ASSERT_NE(gate, nullptr);
  EXPECT_FALSE(app::screenControllers().enterPasswordVcObj.value == gate) << "its own instance";
  EXPECT_EQ(gate->view()->superview(), resetWindow()->contentView().get());
  // A second press while it shows opens nothing more.
  ASSERT_TRUE(pressShortcut());
  EXPECT_EQ(count("Showing enter password view from reset"), 1);

  // A wrong password: said on the window, nothing asked, nothing wiped.
  Seen seen;
  answer(0, seen);
  typePassword("wrong");
  EXPECT_EQ(seen.message, "Invalid password.");
  EXPECT_TRUE(resetWindowVisible());
  expectKept(true);

  // Cancel gives the reset up.
  ASSERT_TRUE(h->click("btnCancel"));
  EXPECT_FALSE(resetWindowVisible());
  EXPECT_EQ(alerts(), 1u);
  expectKept(true);

  // The right one: the window goes, the question follows; No keeps everything.
  ASSERT_TRUE(pressShortcut());
  answer(1, seen);
  typePassword(kPassword);
  EXPECT_FALSE(resetWindowVisible());
  EXPECT_EQ(seen.message, kQuestion);
  expectKept(true);

  // Yes removes the password with everything else, so the relaunched program asks for none.
  ASSERT_TRUE(pressShortcut());
  answer(0, seen);
  typePassword(kPassword);
  expectWipedAndRelaunched();
  seen = {};
  answer(1, seen);
  ASSERT_TRUE(pressShortcut());
  EXPECT_EQ(seen.message, kQuestion);
}

TEST_F(ResetAllDataTest, ThePasswordResetFromTheResetWindowGivesTheResetUp) {
  launch("2024-01-02 10:00:00", true);
  ASSERT_TRUE(pressShortcut());
  h->answerNextAlert(0);  // remove the password in 24 hours
  h->answerNextAlert(0);  // the notice
  ASSERT_TRUE(h->click("btnResetPassword"));
  EXPECT_FALSE(resetWindowVisible());
  EXPECT_TRUE(h->defaults().has(app::kUserdefaults24HoursClearPasswordTime));
  EXPECT_EQ(alerts(), 2u) << "no question";
  expectKept(true);
}

TEST_F(ResetAllDataTest, OverTheBlockingWindowTheQuestionIsASheetOnIt) {
  for (bool withPassword : {false, true}) {
    SCOPED_TRACE(withPassword);
    launch("2024-01-03 07:30:00", withPassword);
    ui::Window* blocking = app::mainWindowControllerObj()->window();
    ASSERT_TRUE(blocking->isVisible());
    ASSERT_TRUE(blocking->isKeyWindow());
    Seen seen;
    answer(1, seen);
    ASSERT_TRUE(pressShortcut());
    if (withPassword) {
      // The gate stands in front of the locked screen, where it can be typed into.
      ASSERT_TRUE(resetWindowVisible());
      EXPECT_TRUE(resetWindow()->isKeyWindow());
      EXPECT_TRUE(h->canClick("btnOk"));
      typePassword(kPassword);
    }
    EXPECT_EQ(seen.message, kQuestion);
    EXPECT_EQ(seen.sheetParent, blocking);
    EXPECT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
    expectKept(withPassword);
  }
}

}  // namespace
