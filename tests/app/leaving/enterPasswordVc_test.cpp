// The password gate over its hosts: the blocking window (a routine's abort, the shut-off screen),
// the preferences window and the quit window; its messages, its way on and back, and the reset.
#include "app/leaving/enterPasswordVc.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/commonWindowController.h"
#include "app/leaving/quitCountDownVc.h"
#include "app/main_storyboard.h"
#include "app/preferences/preferencesWindowController.h"
#include "app/routine/ViewController.h"
#include "app/routine/timerViewcontroller.h"
#include "app/shared/controllers.h"
#include "app/shared/interface_texts.h"
#include "app/shared/password_store.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/menuViewController.h"
#include "platform/sim/virtual_executor.h"
#include "platform/ui/alert.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"
#include "tests/support/small_disk.h"

namespace {

using app::ACTION;
using app::CURRENTSTATE;
using nlohmann::json;
using support::habitJson;

// Mixed case on purpose of the table below, whose wrong entry differs from it in the case of one
// letter.
constexpr const char* kPassword = "s3cret-Pass";
constexpr const char* kUnreadableTitle = "The stored password cannot be read, so no password opens it.";
constexpr const char* kUnreadableText =
    "Use Reset Password to remove it; you can set a new one after 24 hours.";
constexpr const char* kUnreadableLog = "Enter password view - the stored password cannot be read.";

// A record of kPassword that is quick to check.
os::Value storedPassword() {
  return os::Value::string(*app::passwordRecord(kPassword, app::kPasswordIterationsAtLeast));
}

// The texts are copied out of the alert while it is being answered, so a test can compare them
// after the click has returned.
struct SheetSeen {
  std::string message;
  std::string informative;
  std::vector<std::string> buttons;
};

// Each launch goes through launchAt, and tests ask gate() anew at each use, because the gate it
// names can change while a test runs. The helpers tell apart the gate, the screen beneath it in
// the container and the window that hosts it.
class PasswordGateTest : public support::DayOfUseTest {
 protected:
  // The morning list at 07:30 under the blocking window, `stored` under the password key.
  void morning(std::optional<os::Value> stored = storedPassword(),
               const std::function<void(support::Harness&)>& more = {}) {
    // The routine was last shown the day before, so it is due at 07:30 and the list comes up with
    // the launch.
    launchAt("2024-01-02 07:30:00", "2024-01-01 07:30:00", stored, more);
    ASSERT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
  }
  // 10:00, the routine done: no blocking window shows.
  void midMorning(std::optional<os::Value> stored = storedPassword()) {
    // The routine already counts as shown today, so nothing is due at 10:00 and the blocking
    // window stays away.
    launchAt("2024-01-02 10:00:00", "2024-01-02 07:30:00", stored);
    ASSERT_FALSE(blockingWindowVisible());
  }
  // Without a value in `stored` the password key is left unset, which is how a test gets an app
  // with no password. `more` runs after the password is written, so it can add further defaults or
  // replace that one; an empty function is skipped.
  void launchAt(const char* start, const char* routineShownAt, const std::optional<os::Value>& stored,
                const std::function<void(support::Harness&)>& more = {}) {
    support::HarnessOptions o;
    o.start = start;
    launchUsedBefore(o, settings(), routineShownAt, [&](support::Harness& m) {
      if (stored) m.defaults().set(app::kUserdefaultsAppPassword, *stored);
      if (more) more(m);
    });
  }
  static json settings() {
    return support::daySettings(json::array({habitJson("Water", 60), habitJson("Stretch", 60)}),
                                json::array({habitJson("Tidy", 60)}), json::array({habitJson("Walk", 30)}));
  }

  // isViewLoaded is asked before view(), so a gate that has not been shown yet is answered with
  // false and its view is not touched. A loaded gate that was taken down has no superview and is
  // not up either.
  static bool up(app::enterPasswordVc* g) {
    return g && g->isViewLoaded() && g->view()->superview() != nullptr;
  }
  // A borrowed pointer, as is the one below: the controllers hold the gates, so neither may be
  // kept beyond the launch it came from.
  app::enterPasswordVc* blockingGate() { return app::enterPasswordVcObj().get(); }
  app::enterPasswordVc* preferencesGate() {
    return app::preferencesWindowControllerObj()->enterPasswordVcObj.get();
  }
  // The gate these tests drive: the blocking window's while it alone stands, else the
  // preferences' once it exists (also after it went).
  app::enterPasswordVc& gate() {
    // With both gates standing the second line answers, so a test with two gates reads the
    // preferences' one here and must ask blockingGate() for the other.
    if (!preferencesGate() || (up(blockingGate()) && !up(preferencesGate()))) return *blockingGate();
    return *preferencesGate();
  }
  bool gateUp() { return up(blockingGate()) || up(preferencesGate()); }
  // The gate lies on the root view and not in the container, so shows() still reports the screen
  // it covers.
  bool gateOverBlockingWindow() {
    return up(blockingGate()) &&
           blockingGate()->view()->superview() == app::mainViewControllerObj()->view().get();
  }
  ui::Window& preferences() { return *app::preferencesWindowControllerObj()->window(); }
  // Compares windows and not superviews: any place within the preferences window counts.
  bool gateOverPreferences() {
    return up(preferencesGate()) && preferencesGate()->view()->window() == &preferences();
  }
  // Takes the menu item's own handler, on the main queue, so the gate is laid just as it is for a
  // person.
  void openPreferences() {
    onMain([] { app::appdelegate()->menuItem_Preferences(); });
  }
  // Holds when the named view is alone in the container; a gate over the root view does not change
  // the answer.
  bool shows(const char* controller) {
    auto vc = app::mainViewControllerObj();
    const auto subviews = vc->containerView->subviews();
    return subviews.size() == 1 && subviews.front()->identifier() == controller;
  }
  std::string text(const char* id) { return h->find<ui::TextField>(id)->stringValue(); }
  // The next sheet's texts, answered with `button`.
  void expectSheet(SheetSeen& seen, int button = 0) {
    // `seen` is held by reference and filled when the alert comes up, so it must live until then.
    // Answers are used in the order they were prepared: two calls before one click serve a
    // confirmation and the notice that follows it. The returned number is the button's index, 0
    // for the first.
    h->answerNextAlertWith([&seen, button](ui::Alert& a) {
      seen = {a.messageText, a.informativeText, a.buttonTitles()};
      return button;
    });
  }
  // Alerts add up from the launch, so a test compares the number before and after a press or
  // expects zero.
  int alerts() { return static_cast<int>(h->events("alert").size()); }
  // Neither password text nor the stored record appears where people and files read.
  void expectNoPasswordLeaked() {
    // Gathers the debug log, the console and the statistics rows, and looks in each line for the
    // password itself and for the word with which a stored record begins.
    std::vector<std::string> seen = h->debugLog();
    for (const std::string& line : h->console()) seen.push_back(line);
    for (const std::string& row : h->statisticsRows()) seen.push_back(row);
    for (const std::string& line : seen) {
      EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
      EXPECT_EQ(line.find("pbkdf2"), std::string::npos) << line;
    }
  }
};

// --- messages ------------------------------------------------------------------------------------

TEST_F(PasswordGateTest, MessagesByHostAndWhatIsStored) {
  // Each row launches the app afresh, so the log counts below belong to that row alone.
  struct Case {
    const char* what;
    bool overBlockingWindow;  // else in the preferences, no blocking window showing
    std::optional<os::Value> stored;
    const char* typed;
    std::string title, text;  // the message's two parts
    const char* log;          // logged once, or nullptr
    bool resetOffered;
  };
  const os::Value record = storedPassword();
  // Over the blocking window the message is one line on the gate, elsewhere it is a sheet. In the
  // preferences Reset is offered from the start; over the blocking window it appears when the
  // stored value cannot be read, as a wrong or blank entry must not open a way round the routine.
  const std::vector<Case> cases = {
      {"blank, blocking window", true, record, "", "Password cannot be blank.",
       "Please enter a valid password.", nullptr, false},
      {"blank, preferences", false, record, "", "Password cannot be blank.", "Please enter a valid password.",
       nullptr, true},
      {"wrong, blocking window", true, record, "s3cret-pass", "Invalid password.", "",
       "Enter password view - Invalid password.", false},
      {"wrong, preferences", false, record, "s3cret-pass", "Invalid password.", "",
       "Enter password view - Invalid password.", true},
      {"a number stored, blocking window", true, os::Value::integer(7), "7", kUnreadableTitle,
       kUnreadableText, kUnreadableLog, true},
      {"a malformed record, blocking window", true, os::Value::string("pbkdf2-sha256$1000$c2FsdA=="),
       kPassword, kUnreadableTitle, kUnreadableText, kUnreadableLog, true},
      {"a number stored, preferences", false, os::Value::integer(7), "7", kUnreadableTitle, kUnreadableText,
       kUnreadableLog, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.overBlockingWindow) {
      morning(c.stored);
      ASSERT_TRUE(h->click("btnAbort"));
      ASSERT_TRUE(gateOverBlockingWindow());
    } else {
      midMorning(c.stored);
      openPreferences();
      ASSERT_TRUE(gateOverPreferences());
    }
    // Before a press the host alone decides: hidden over the blocking window, shown in the
    // preferences, whatever is stored.
    EXPECT_TRUE(gate().btnResetPassword->isHidden() == c.overBlockingWindow);
    // The blank rows leave the field untouched, so the press meets it as the gate was opened.
    if (*c.typed) {
      ASSERT_TRUE(h->type("textFieldPassword", c.typed));
    }
    SheetSeen sheet;
    // An answer is prepared just where a sheet is due; over the blocking window the alert count
    // has to stay as it was.
    if (!c.overBlockingWindow) expectSheet(sheet);
    const int alertsBefore = alerts();
    ASSERT_TRUE(h->click("btnOk"));
    if (c.overBlockingWindow) {
      EXPECT_EQ(alerts(), alertsBefore);
      EXPECT_FALSE(gate().lblError->isHidden());
      // Title and text are joined by one space. The blank row gives "Password cannot be blank.
      // Please enter a valid password.", while the wrong row has no text and so must end without a
      // space.
      EXPECT_EQ(gate().lblError->stringValue(), c.text.empty() ? c.title : c.title + " " + c.text);
    } else {
      EXPECT_EQ(sheet.message, c.title);
      EXPECT_EQ(sheet.informative, c.text);
      EXPECT_EQ(sheet.buttons, std::vector<std::string>{"OK"});
      EXPECT_TRUE(gate().lblError->isHidden());
    }
    EXPECT_EQ(gate().btnResetPassword->isHidden(), !c.resetOffered);
    if (c.resetOffered) {
      EXPECT_TRUE(gate().btnResetPassword->isEnabled());
    }
    // Both counts are exact in each row: a row with nullptr demands that neither line is logged,
    // and an unreadable value must not be reported as a wrong password.
    EXPECT_EQ(count("Enter password view - Invalid password."),
              c.log && std::string(c.log) == "Enter password view - Invalid password." ? 1 : 0);
    EXPECT_EQ(count(kUnreadableLog), c.log && std::string(c.log) == kUnreadableLog ? 1 : 0);
    EXPECT_EQ(count("Enter password view - password is correct"), 0);
    // The gate stays, with what was typed.
    EXPECT_TRUE(gateUp());
    EXPECT_EQ(gate().textFieldPassword->stringValue(), c.typed);
    // A refused press leaves the state alone; in particular it has not become _ABORT_, which comes
    // with the right password.
    EXPECT_EQ(app::currentState,
              c.overBlockingWindow ? CURRENTSTATE::_MORNING_HABIT_ : CURRENTSTATE::_NOTHING_);
    if (c.overBlockingWindow) {
      // Typing hides the line.
      ASSERT_TRUE(h->type("textFieldPassword", std::string(c.typed) + "x"));
      // The line is emptied as well as hidden, so an old message cannot reappear with the next
      // showing.
      EXPECT_TRUE(gate().lblError->isHidden());
      EXPECT_EQ(gate().lblError->stringValue(), "");
    }
    // Run for each row, since the malformed record and the wrong entries could reach a log by
    // different ways than the right password.
    expectNoPasswordLeaked();
  }
}

TEST_F(PasswordGateTest, AnUnreadableValueIsLoggedAtEveryPressAndSaysWhenAResetIsPending) {
  // The deadline is 23 and a half hours after the 07:30 start, so the reset is pending and has not
  // yet removed the value.
  morning(os::Value::integer(7), [](support::Harness& m) {
    m.defaults().set(app::kUserdefaults24HoursClearPasswordTime,
                     os::Value::date(support::at("2024-01-03 07:00:00")));
  });
  ASSERT_TRUE(h->click("btnAbort"));
  ASSERT_TRUE(h->type("textFieldPassword", "7"));
  ASSERT_TRUE(h->click("btnOk"));
  ASSERT_TRUE(h->click("btnOk"));
  // Two presses, two lines: the message on the gate looks the same after the second, but the log
  // counts both.
  EXPECT_EQ(count(kUnreadableLog), 2);
  EXPECT_EQ(
      gate().lblError->stringValue(),
      std::string(kUnreadableTitle) + " A reset is in progress: the password is removed within 24 hours.");
  // The link is shown because the value is unreadable, yet disabled because a reset already runs;
  // a second one would have nothing to add.
  EXPECT_FALSE(gate().btnResetPassword->isHidden());
  EXPECT_FALSE(gate().btnResetPassword->isEnabled());
}

TEST_F(PasswordGateTest, TextsComeFromTheSectionAndTheSharedButtonTexts) {
  midMorning();
  onMain([] {
    // The texts are exchanged after the launch and read in before the gate is opened. The keys
    // fall back one by one: the number under blankPasswordErrorTitle is passed over while the
    // subtitle beside it is still taken.
    app::configjson = json{{"common", {{"buttonOkText", "Weiter"}, {"buttonCancelText", "Abbrechen"}}},
                           {"enterPasswordViewInfo",
                            {{"title", "Passwort?"},
                             {"passwordPlaceholderText", "Geheim"},
                             {"buttonResetPasswordText", "Vergessen"},
                             {"blankPasswordErrorTitle", 5},
                             {"blankPasswordErrorSubTitle", "Bitte eingeben."}}}};
    app::readConfigFile();
  });
  openPreferences();
  EXPECT_EQ(gate().lblTitle->stringValue(), "Passwort?");
  EXPECT_EQ(gate().textFieldPassword->placeholderString(), "Geheim");
  EXPECT_EQ(gate().btnResetPassword->title(), "Vergessen");
  EXPECT_EQ(gate().btnOk->title(), "Weiter");
  EXPECT_EQ(gate().btnCancel->title(), "Abbrechen");
  SheetSeen sheet;
  expectSheet(sheet);
  ASSERT_TRUE(h->click("btnOk"));
  // A value that is no text keeps the built-in one.
  EXPECT_EQ(sheet.message, "Password cannot be blank.");
  EXPECT_EQ(sheet.informative, "Bitte eingeben.");
  // The sheet's button takes the shared OK text too, not just the gate's own button.
  EXPECT_EQ(sheet.buttons, std::vector<std::string>{"Weiter"});
}

// --- the blocking window -------------------------------------------------------------------------

TEST_F(PasswordGateTest, TheRightPasswordAfterAMorningAbortStartsTheCountDown) {
  morning();
  h->advance(5);
  ASSERT_TRUE(h->click("btnAbort"));
  EXPECT_EQ(count("Showing enter password view"), 1);
  EXPECT_TRUE(gateOverBlockingWindow());
  EXPECT_TRUE(shows("firstViewController"));
  // While the gate stands the morning state is kept, and _ABORT_ is set after the password.
  // lastCurrentState is already saved, so both Cancel and the later count-down can find the way
  // back.
  EXPECT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
  EXPECT_EQ(app::lastCurrentState, CURRENTSTATE::_MORNING_HABIT_);
  EXPECT_TRUE(h->find("btnAbort")->isHidden());
  // The gate covers the root view whole, over the container.
  const auto& root = app::mainViewControllerObj()->view();
  // The frame must equal the root's bounds and the view must be the last subview, which is drawn
  // in front; otherwise the list beneath could still be seen or clicked.
  EXPECT_EQ(gate().view()->frame(), root->bounds());
  EXPECT_EQ(root->subviews().back(), gate().view());
  EXPECT_TRUE(gate().isCurrentViewInMainWindow);
  // The field has the keyboard at once, so the password can be typed without a click into it
  // first.
  EXPECT_EQ(gate().view()->window()->firstResponder(), gate().textFieldPassword.get());

  ASSERT_TRUE(h->type("textFieldPassword", kPassword));
  ASSERT_TRUE(h->click("btnOk"));
  EXPECT_EQ(count("Enter password view - password is correct"), 1);
  EXPECT_FALSE(gateUp());
  EXPECT_TRUE(shows("abortingCountDownVc"));
  EXPECT_EQ(app::currentState, CURRENTSTATE::_ABORT_);
  // The count-down begins at its full ten seconds when the gate goes; time spent at the gate is
  // not taken off.
  EXPECT_EQ(text("lblSeconds"), "00:10");
  h->advance(10);
  EXPECT_TRUE(shows("abortingConfirmVc"));
  expectNoPasswordLeaked();
}

TEST_F(PasswordGateTest, CancelResumesTheHabitThatTheAbortPaused) {
  morning();
  h->advance(30);
  ASSERT_TRUE(h->click("btnStartFirstHabit"));
  h->advance(25);
  ASSERT_TRUE(h->click("btnAbort"));
  // The abort pauses the habit before the password is asked, so the pause does not depend on how
  // the gate is answered.
  EXPECT_FALSE(app::timerViewcontrollerObj()->isCounting());
  // Far longer than the 35 seconds left: a count that went on behind the gate would have ended the
  // habit.
  h->advance(100);  // the gate holds the habit as long as it stands
  ASSERT_TRUE(h->click("btnCancel"));
  EXPECT_EQ(count("Enter password view - cancel clicked"), 1);
  EXPECT_FALSE(gateUp());
  EXPECT_TRUE(shows("timerViewcontroller"));
  EXPECT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
  EXPECT_EQ(app::currentAction, ACTION::_RUNNING_);
  EXPECT_FALSE(h->find("btnAbort")->isHidden());
  // 60 less the 25 seconds run before the abort.
  EXPECT_EQ(text("lblTimer"), "00:35");
}

TEST_F(PasswordGateTest, CancelFromTheListBringsItBackAndShowingAgainStartsClean) {
  morning();
  ASSERT_TRUE(h->click("btnAbort"));
  ASSERT_TRUE(h->type("textFieldPassword", "wrong"));
  // Brings up an error first, so the second showing has both a text and a message to get rid of.
  ASSERT_TRUE(h->click("btnOk"));
  ASSERT_FALSE(gate().lblError->isHidden());
  ASSERT_TRUE(h->click("btnCancel"));
  EXPECT_TRUE(shows("firstViewController"));
  EXPECT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
  EXPECT_EQ(app::currentAction, ACTION::_READY_);
  EXPECT_EQ(count("Abort Cancel Showing morning habits."), 1);

  ASSERT_TRUE(h->click("btnAbort"));
  EXPECT_TRUE(gateOverBlockingWindow());
  // Nothing of the first showing may remain: a kept text would leave the earlier entry for whoever
  // comes next.
  EXPECT_EQ(gate().textFieldPassword->stringValue(), "");
  EXPECT_TRUE(gate().lblError->isHidden());
  EXPECT_EQ(gate().lblError->stringValue(), "");
}

// A password is stored here, so it is the _ACTIVITY_ state that lets the abort past the gate and
// not a missing password.
TEST_F(PasswordGateTest, ABreakAbortNeverPassesTheGate) {
  launchAt("2024-01-02 09:00:00", "2024-01-02 07:30:00", storedPassword());
  // Fifty minutes from 09:00 bring the break.
  h->advance(50 * 60);
  ASSERT_EQ(app::currentState, CURRENTSTATE::_ACTIVITY_);
  ASSERT_TRUE(h->click("btnAbort"));
  EXPECT_FALSE(gateUp());
  EXPECT_TRUE(shows("abortingCountDownVc"));
  EXPECT_EQ(count("Showing enter password view"), 0);
}

// Reaches the gate from a button of the shut-off screen and not from an abort, so its way on and
// its way back both end on that same screen.
class ShutOffGateTest : public PasswordGateTest {
 protected:
  // The night as the user goes through it: the focus summary's Continue, the evening list (its
  // start button shows once the list's 20-second reflection is over), the one habit to its end,
  // then "Get access now" on the shut-off screen.
  void night() {
    launchAt("2024-01-02 20:59:50", "2024-01-02 07:30:00", storedPassword());
    // Crosses 21:00:00 by five seconds, by which time the night has replaced the empty day with
    // the focus summary.
    ASSERT_TRUE(h->advanceTo("2024-01-02 21:00:05"));
    ASSERT_EQ(app::currentState, CURRENTSTATE::_FOCUS_SUMMARY_);
    ASSERT_TRUE(h->click("btnContinue"));
    ASSERT_EQ(app::currentState, CURRENTSTATE::_EVENING_HABIT_);
    // The evening list reflects for 20 seconds, ten less than the morning's, and its start button
    // cannot be clicked earlier.
    h->advance(20);
    ASSERT_TRUE(h->click("btnStartFirstHabit"));
    h->advance(60);
    ASSERT_EQ(app::currentState, CURRENTSTATE::_SHUTOFFMAC_);
    ASSERT_TRUE(h->click("btnGetAccessNow"));
    ASSERT_TRUE(gateOverBlockingWindow());
  }
};

TEST_F(ShutOffGateTest, TheRightPasswordGoesOnToTheEmergencyStep) {
  night();
  ASSERT_TRUE(h->type("textFieldPassword", kPassword));
  ASSERT_TRUE(h->click("btnOk"));
  EXPECT_EQ(count("Enter password view - password is correct"), 1);
  EXPECT_FALSE(gateUp());
  // The gate goes and the container keeps the same screen: the next step belongs to the shut-off
  // screen, and no abort count-down is put in its place.
  EXPECT_TRUE(shows("shutOffTimeVc"));
  EXPECT_EQ(app::currentState, CURRENTSTATE::_SHUTOFFMAC_);
  // The way back of a morning abort must not be taken from here.
  EXPECT_EQ(count("Abort Cancel Showing morning habits."), 0);
}

TEST_F(ShutOffGateTest, CancelLeavesTheShutOffScreen) {
  night();
  ASSERT_TRUE(h->click("btnCancel"));
  EXPECT_FALSE(gateUp());
  EXPECT_TRUE(shows("shutOffTimeVc"));
  EXPECT_EQ(app::currentState, CURRENTSTATE::_SHUTOFFMAC_);
  // The count covers the whole run, arrival and cancel together, so the screen is announced once.
  EXPECT_EQ(count("Showing Shut Off screen."), 1);
}

// --- the check, off the main queue ----------------------------------------------------------------

// What runs while a press's check is on its way: `during` is called once, after the item that
// started it (OK says it is checking) and before the check's answer.
class CheckingGateTest : public PasswordGateTest {
 protected:
  // A hook after each item of the virtual executor watches for the gate whose OK button reads
  // "Checking…". That title stands from the press until the answer, so the first item that leaves
  // it there marks the gap in which `during` has to run.
  void whileChecking(const std::function<void()>& during) {
    bool done = false;
    sim::VirtualExecutor& executor = h->host().virtualExecutor();
    executor.setAfterEachItem([&] {
      if (done || !up(&gate()) || gate().btnOk->title() != "Checking\u2026") return;
      // Set before `during` runs: that callback can itself make the executor run items, which
      // would call this hook again while the title still stands.
      done = true;
      EXPECT_FALSE(gate().btnOk->isEnabled());
      // A person cannot press OK during the check; tests that want a second press therefore call
      // btnOkClicked directly.
      EXPECT_FALSE(h->canClick("btnOk"));
      during();
    });
    ASSERT_TRUE(h->click("btnOk"));
    // The hook refers to locals of this function, so it must be gone before the function returns,
    // also when the ASSERT below leaves it.
    executor.setAfterEachItem(nullptr);
    // Had the answer come within the same item, `during` would not have run and the test would
    // pass without having tried anything.
    ASSERT_TRUE(done) << "the check answered within the press";
  }
  // The same chord is used for the way out elsewhere in these tests: control, shift and command
  // with Escape.
  void pressStopChord() {
    ASSERT_TRUE(h->key(ui::KeyCode::escape,
                       ui::ModifierFlags::control | ui::ModifierFlags::shift | ui::ModifierFlags::command));
  }
};

// The chord takes the covers down at once; the right password's late answer then opens nothing.
TEST_F(CheckingGateTest, TheStopChordActsAtOnceAndTheCheckAnswersOnlyAGateThatStillShows) {
  morning();
  ASSERT_TRUE(h->click("btnAbort"));
  ASSERT_TRUE(h->type("textFieldPassword", kPassword));
  // The password is the right one, so an answer that did not look at whether its gate still shows
  // would start the abort's count-down.
  whileChecking([&] { pressStopChord(); });
  EXPECT_FALSE(blockingWindowVisible());
  EXPECT_FALSE(gateUp());
  EXPECT_EQ(count("Enter password view - password is correct"), 0);
  EXPECT_NE(app::currentState, CURRENTSTATE::_ABORT_);
  // Three times the ten-second count-down, so one started by a late answer would have shown itself
  // by now.
  h->advance(30);
  EXPECT_FALSE(blockingWindowVisible());
  EXPECT_NE(app::currentState, CURRENTSTATE::_ABORT_);
  EXPECT_EQ(count("Enter password view - password is correct"), 0);
}

// A gate taken down and shown again while the earlier check ran is a new showing: that answer
// neither uncovers it nor says anything on it; its own press is checked as ever.
TEST_F(CheckingGateTest, AnAnswerIsForTheShowingThatAskedAndASecondPressWaitsForIt) {
  midMorning();
  openPreferences();
  // A wrong entry is used because its answer would be visible: in the preferences it raises a
  // sheet and logs a line.
  ASSERT_TRUE(h->type("textFieldPassword", "wrong"));
  whileChecking([&] {
    onMain([&] {
      gate().btnOkClicked();  // a second press while the first is checked: nothing
      // Cancel closes the preferences and the next line opens them again, all in one block on the
      // main queue, so the earlier check cannot answer in between.
      gate().btnCancelClicked();
      app::appdelegate()->menuItem_Preferences();
    });
  });
  EXPECT_TRUE(gateOverPreferences());
  // No line and no alert: the answer to the first showing was dropped, and the second press did
  // not start a check of its own.
  EXPECT_EQ(count("Enter password view - Invalid password."), 0);
  EXPECT_EQ(alerts(), 0);
  // The new showing starts with a ready button; one left disabled by the dropped check would lock
  // the gate for good.
  EXPECT_TRUE(gate().btnOk->isEnabled());
  EXPECT_EQ(gate().btnOk->title(), "OK");
  // Typing replaces what the field holds, so the earlier entry need not be deleted first.
  ASSERT_TRUE(h->type("textFieldPassword", kPassword));
  ASSERT_TRUE(h->click("btnOk"));
  EXPECT_FALSE(gateUp());
  EXPECT_TRUE(preferences().isVisible());
  // The dropped check adds nothing here; the one line comes from the press on the new showing.
  EXPECT_EQ(count("Enter password view - password is correct"), 1);
}

// A record at the upper bound of rounds, checked while the gate stands: the answer comes on its
// own, and a wrong press is said once.
TEST_F(CheckingGateTest, ARecordAtTheUpperBoundIsCheckedAndAnsweredOnce) {
  // kPassword's record at the most rounds allowed.
  morning(
      os::Value::string("pbkdf2-sha256$10000000$AAECAwQFBgcICQoLDA0ODw==$"
                        "lQD+IbkiPr4L01jqVgeDotWPsVJp5gay/hduT+q08Fo="));
  ASSERT_TRUE(h->click("btnAbort"));
  ASSERT_TRUE(h->type("textFieldPassword", "wrong"));
  // Presses again while the long check is under way. One "Invalid password." line in the log shows
  // that the second press was ignored and not queued.
  whileChecking([&] { onMain([&] { gate().btnOkClicked(); }); });
  EXPECT_EQ(count("Enter password view - Invalid password."), 1);
  EXPECT_EQ(gate().lblError->stringValue(), "Invalid password.");
  EXPECT_TRUE(gateOverBlockingWindow());
  EXPECT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
  // After a refused entry the same showing takes another press, so the mark that a check is
  // running has to be cleared by the answer.
  ASSERT_TRUE(h->type("textFieldPassword", kPassword));
  ASSERT_TRUE(h->click("btnOk"));
  EXPECT_EQ(count("Enter password view - password is correct"), 1);
  EXPECT_TRUE(shows("abortingCountDownVc"));
}

// --- the preferences window ----------------------------------------------------------------------

TEST_F(PasswordGateTest, PreferencesOpenBehindTheGateOnlyWithAStoredPassword) {
  // With no password stored the preferences open uncovered.
  midMorning(std::nullopt);
  openPreferences();
  EXPECT_TRUE(preferences().isVisible());
  EXPECT_EQ(count("Showing preferences"), 1);
  EXPECT_EQ(count("Showing enter password view"), 0);
  EXPECT_FALSE(gateUp());
  // Visible already: nothing at all.
  openPreferences();
  EXPECT_EQ(count("Showing preferences"), 1);

  // A new launch, so the counts below begin again at zero and are not added to the first part's.
  midMorning();
  openPreferences();
  EXPECT_TRUE(preferences().isVisible());
  EXPECT_EQ(count("Showing preferences"), 1);
  EXPECT_EQ(count("Showing enter password view"), 1);
  ASSERT_TRUE(gateOverPreferences());
  // Covers the whole content view, so none of the settings beneath can be read or clicked.
  EXPECT_EQ(gate().view()->frame(), preferences().contentView()->bounds());
  // No blocking window shows at 10:00, so errors go to sheets and Reset is on offer from the
  // start.
  EXPECT_FALSE(gate().isCurrentViewInMainWindow);
  EXPECT_FALSE(gate().btnResetPassword->isHidden());
  EXPECT_TRUE(gate().btnResetPassword->isEnabled());
  ASSERT_TRUE(h->type("textFieldPassword", kPassword));
  ASSERT_TRUE(h->click("btnOk"));
  EXPECT_FALSE(gateUp());
  EXPECT_TRUE(preferences().isVisible());
  EXPECT_EQ(app::currentState, CURRENTSTATE::_NOTHING_);
}

TEST_F(PasswordGateTest, CancelInThePreferencesClosesThem) {
  midMorning();
  openPreferences();
  // Cancel must close the window too: taking away just the gate would leave the settings open
  // without a password.
  ASSERT_TRUE(h->click("btnCancel"));
  EXPECT_EQ(count("Enter password view - cancel clicked"), 1);
  EXPECT_FALSE(gateUp());
  EXPECT_FALSE(preferences().isVisible());
  // Opened again, the gate is back in front.
  openPreferences();
  EXPECT_TRUE(gateOverPreferences());
}

TEST_F(PasswordGateTest, EachWindowKeepsAGateOfItsOwn) {
  morning();
  openPreferences();
  ASSERT_TRUE(gateOverPreferences());
  // While the blocking window shows, errors go to the line and no Reset is offered, there too.
  EXPECT_TRUE(gate().isCurrentViewInMainWindow);
  EXPECT_TRUE(gate().btnResetPassword->isHidden());

  // The abort brings the blocking window's gate; the preferences stay covered by theirs.
  ASSERT_TRUE(h->click("btnAbort"));
  // Two objects, each with a view of its own. A view has one superview at a time, so a shared gate
  // would leave the preferences uncovered as soon as the abort laid it over the blocking window.
  EXPECT_NE(blockingGate(), preferencesGate());
  EXPECT_TRUE(gateOverBlockingWindow());
  EXPECT_TRUE(preferences().isVisible());
  EXPECT_TRUE(gateOverPreferences());

  // The blocking window's Cancel gives the abort up and leaves the preferences' gate where it is.
  ASSERT_TRUE(h->click("btnCancel"));
  EXPECT_FALSE(gateOverBlockingWindow());
  EXPECT_TRUE(shows("firstViewController"));
  EXPECT_TRUE(preferences().isVisible());
  EXPECT_TRUE(gateOverPreferences());
  // The preferences lie under the blocking window until the way-out chord takes it away.
  EXPECT_NE(h->driver().click("btnCancel"), "");
  ASSERT_TRUE(h->key(ui::KeyCode::escape,
                     ui::ModifierFlags::control | ui::ModifierFlags::shift | ui::ModifierFlags::command));
  // The same click goes through now that nothing lies over the preferences, and it closes them as
  // it does without a blocking window.
  ASSERT_TRUE(h->click("btnCancel"));
  EXPECT_FALSE(preferences().isVisible());
  EXPECT_FALSE(gateUp());
  openPreferences();
  EXPECT_TRUE(gateOverPreferences());
}

// --- the reset -----------------------------------------------------------------------------------

TEST_F(PasswordGateTest, ConfirmingTheResetLogsDisablesTheLinkAndItsNoticeClosesThePreferences) {
  midMorning();
  openPreferences();
  // Its second button changes nothing.
  SheetSeen confirmation;
  // Index 1 is Cancel in the list of buttons checked below.
  expectSheet(confirmation, 1);
  ASSERT_TRUE(h->click("btnResetPassword"));
  EXPECT_EQ(confirmation.message, "Reset Password");
  EXPECT_EQ(
      confirmation.informative,
      "Your current password will be removed after 24 hours. You can then set a new password. Proceed?");
  EXPECT_EQ(confirmation.buttons, (std::vector<std::string>{"OK", "Cancel"}));
  // The log line belongs to the confirmed reset, so a press that was called off leaves no trace in
  // the log.
  EXPECT_EQ(count("Enter password view reset clicked"), 0);
  EXPECT_TRUE(gate().btnResetPassword->isEnabled());
  EXPECT_TRUE(gateOverPreferences());

  SheetSeen notice;
  // Prepared in the order in which the sheets come: the confirmation takes the first answer, the
  // notice the second.
  expectSheet(confirmation, 0);
  expectSheet(notice, 0);
  ASSERT_TRUE(h->click("btnResetPassword"));
  EXPECT_EQ(count("Enter password view reset clicked"), 1);
  // 24 hours from the 10:00:00 at which the reset was confirmed.
  EXPECT_EQ(count("password will be clear after 24 hours - 2024-01-03 10:00:00"), 1);
  EXPECT_FALSE(gate().btnResetPassword->isEnabled());
  EXPECT_EQ(notice.message, "Password reset in progress");
  EXPECT_EQ(notice.informative, "Please set a new password after 24 hours.");
  EXPECT_EQ(notice.buttons, std::vector<std::string>{"OK"});
  EXPECT_FALSE(gateUp());
  EXPECT_FALSE(preferences().isVisible());
  // The notice's OK closes the preferences as Cancel does, but it must not be logged as a cancel,
  // which the person did not press.
  EXPECT_EQ(count("Enter password view - cancel clicked"), 0);
  // The password keeps working until the deadline, when this gate's own timer clears it.
  openPreferences();
  // A new showing finds the pending reset and keeps the link disabled, so the deadline cannot be
  // pushed back by asking again.
  EXPECT_FALSE(gate().btnResetPassword->isEnabled());
  ASSERT_TRUE(h->type("textFieldPassword", kPassword));
  ASSERT_TRUE(h->click("btnOk"));
  EXPECT_FALSE(gateUp());
  // The full 24 hours in seconds, which brings the clock to the deadline; the gate is down by
  // then, so its timer must outlive the showing.
  h->advance(86400);
  EXPECT_FALSE(h->defaults().has(app::kUserdefaultsAppPassword));
  EXPECT_EQ(count("password is cleard after 24 hours"), 1);
}

// A deadline only in memory would take the password in this run and never after a relaunch.
TEST_F(PasswordGateTest, AResetThatCannotBeStoredIsSaidAndLeavesThePasswordAsItWas) {
  midMorning();
  openPreferences();
  // Laid over the preferences folder after the launch and filled, so it is the reset's own write
  // that finds no room.
  support::SmallDisk disk(h->host().folders().home + "/Library/Preferences");
  ASSERT_TRUE(disk.mounted()) << disk.error();
  ASSERT_TRUE(disk.fill());
  SheetSeen confirmation, failure;
  // The second answer goes to the failure message, which takes the place of the notice when
  // storing fails.
  expectSheet(confirmation, 0);
  expectSheet(failure, 0);
  ASSERT_TRUE(h->click("btnResetPassword"));
  EXPECT_EQ(failure.message, "The password reset could not be stored.");
  EXPECT_EQ(failure.informative, "Nothing has changed. Please try again.");
  EXPECT_EQ(failure.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(count("password will be clear after 24 hours - 2024-01-03 10:00:00"), 0);
  // A deadline that could not be written must not be readable from the defaults afterwards, or
  // this run would act on it.
  EXPECT_FALSE(h->defaults().has(app::kUserdefaults24HoursClearPasswordTime));
  // The gate stays, its link too, so the person can try again once there is room.
  EXPECT_TRUE(gateOverPreferences());
  EXPECT_TRUE(gate().btnResetPassword->isEnabled());
  // Ten seconds past the deadline that was refused, so a timer started in spite of the failure
  // would have removed the password.
  h->advance(86400 + 10);
  EXPECT_TRUE(h->defaults().has(app::kUserdefaultsAppPassword));
  EXPECT_EQ(count("password is cleard after 24 hours"), 0);
}

TEST_F(PasswordGateTest, APendingResetKeepsTheLinkDisabledAfterARelaunch) {
  midMorning();
  openPreferences();
  SheetSeen seen;
  // One SheetSeen serves both sheets and keeps the texts of the last; this test needs the answers
  // and not the words.
  expectSheet(seen, 0);
  expectSheet(seen, 0);
  ASSERT_TRUE(h->click("btnResetPassword"));
  onMain([] { app::appdelegate()->quitAndRestartApp(); });
  ASSERT_TRUE(h->completeRelaunch());
  // The deadline has to be in the stored defaults, since the new run has nothing else from which
  // to know of the reset.
  ASSERT_TRUE(h->defaults().has(app::kUserdefaults24HoursClearPasswordTime));
  openPreferences();
  ASSERT_TRUE(gateOverPreferences());
  // Shown but disabled: the title stays as it was, and the pending reset is told by the state of
  // the button alone.
  EXPECT_FALSE(gate().btnResetPassword->isHidden());
  EXPECT_FALSE(gate().btnResetPassword->isEnabled());
  EXPECT_EQ(gate().btnResetPassword->title(), "Reset Password");
}

TEST_F(PasswordGateTest, AnUnreadableValueCanBeResetOverTheBlockingWindow) {
  morning(os::Value::integer(7));
  ASSERT_TRUE(h->click("btnAbort"));
  ASSERT_TRUE(h->type("textFieldPassword", "7"));
  // This press is what brings out the link; until the value has been found unreadable, Reset stays
  // hidden over the blocking window.
  ASSERT_TRUE(h->click("btnOk"));
  ASSERT_FALSE(gate().btnResetPassword->isHidden());
  SheetSeen seen;
  // The first answer confirms the reset, the second closes its notice.
  expectSheet(seen, 0);
  expectSheet(seen, 0);
  ASSERT_TRUE(h->click("btnResetPassword"));
  EXPECT_EQ(count("Enter password view reset clicked"), 1);
  // The notice's OK gives the abort up; the routine comes back.
  EXPECT_FALSE(gateUp());
  EXPECT_TRUE(shows("firstViewController"));
  EXPECT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
}

TEST_F(PasswordGateTest, APasswordItsResetRemovedWhileTheGateStoodIsSaidAndTheWayOpensAfterCancel) {
  morning();
  ASSERT_TRUE(h->click("btnAbort"));
  // Run on the main queue, as the reset's timer would do it, after the gate was laid for a
  // password that still existed.
  onMain([] { app::clearPassword(); });  // the reset's deadline, while the gate stands
  ASSERT_TRUE(h->type("textFieldPassword", kPassword));
  ASSERT_TRUE(h->click("btnOk"));
  // Told apart from a wrong password: no entry could match any more, so "Invalid password." would
  // send the person round in circles.
  EXPECT_EQ(count("Enter password view - no password is stored any more."), 1);
  EXPECT_EQ(
      gate().lblError->stringValue(),
      "The password has been removed by its reset. Press Cancel and try again: no password is asked now.");
  // The gate does not open by itself when the password goes; the way on leads through Cancel and a
  // new abort.
  EXPECT_TRUE(gateOverBlockingWindow());
  ASSERT_TRUE(h->click("btnCancel"));
  // The second abort finds no password stored and goes straight to the count-down.
  ASSERT_TRUE(h->click("btnAbort"));
  EXPECT_FALSE(gateUp());
  EXPECT_TRUE(shows("abortingCountDownVc"));
}

// --- the quit window -----------------------------------------------------------------------------

class QuitGateTest : public PasswordGateTest {
 protected:
  // The quit window's own gate, laid by its count-down screen when the menu's Quit opens it.
  void quitGate() {
    // The gate is fetched in the same block that opens the window, after the click, since it is
    // the opening that lays it.
    onMain([this] {
      app::menuViewControllerObj()->btnQuitClicked();
      quit = app::getQuittingCountDownVcObject()->enterPasswordVcObj;
    });
    ASSERT_TRUE(quit && quit->view()->window());
  }
  ui::Window& quitWindow() { return *app::getQuittingWindowObject()->window(); }
  // Shared ownership keeps the gate alive, so a test can still ask for its superview after the
  // quit window has closed.
  std::shared_ptr<app::enterPasswordVc> quit;
};

TEST_F(QuitGateTest, TheRightPasswordUncoversTheQuitCountDownAndLeavesTheBlockingWindowAlone) {
  morning();
  quitGate();
  // The blocking window shows: errors in the line there too.
  EXPECT_TRUE(quit->isCurrentViewInMainWindow);
  // The gate is driven through its own methods: the fixture's gate() does not know the quit
  // window's, and a blocking window in front would take the clicks.
  onMain([this] {
    quit->textFieldPassword->userTyped(kPassword);
    quit->btnOkClicked();
  });
  EXPECT_EQ(count("Enter password view - password is correct"), 1);
  EXPECT_EQ(quit->view()->superview(), nullptr);
  EXPECT_TRUE(quitWindow().isVisible());
  // With the gate gone the count-down runs, so the right password leads on to quitting and not
  // back to the menu.
  EXPECT_TRUE(app::getQuittingCountDownVcObject()->countDown.isRunning());
  EXPECT_TRUE(shows("firstViewController"));
  EXPECT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
  // This asks about the gates of the blocking window and the preferences; neither may be brought
  // up by an answer at the quit window.
  EXPECT_FALSE(gateUp());
}

TEST_F(QuitGateTest, CancelClosesTheQuitWindowAndQuitsNothing) {
  midMorning();
  quitGate();
  // No blocking window shows, so this gate follows the rules of the preferences: Reset on offer,
  // and messages in sheets.
  EXPECT_FALSE(quit->btnResetPassword->isHidden());
  SheetSeen sheet;
  expectSheet(sheet);
  // Nothing was typed, so the press is refused as blank and the gate stays for the cancel that
  // follows.
  onMain([this] { quit->btnOkClicked(); });
  EXPECT_EQ(sheet.message, "Password cannot be blank.");
  onMain([this] { quit->btnCancelClicked(); });
  // Window and gate both go; a count-down left behind in an uncovered window would quit the app
  // without a password.
  EXPECT_FALSE(quitWindow().isVisible());
  EXPECT_EQ(quit->view()->superview(), nullptr);
  EXPECT_TRUE(h->isRunning());
}

}  // namespace
