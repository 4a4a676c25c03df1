// The preferences window: its tabs and their veto under the password gate, the roads that open it,
// its close, and the General, Password and Uninstall tabs.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/leaving/abortingCountDownVc.h"
#include "app/leaving/enterPasswordVc.h"
#include "app/preferences/generalVc.h"
#include "app/preferences/passwordVc.h"
#include "app/preferences/preferencesTabViewController.h"
#include "app/preferences/preferencesWindowController.h"
#include "app/preferences/uninstallVc.h"
#include "app/shared/controllers.h"
#include "app/shared/interface_texts.h"
#include "app/shared/launch_agent.h"
#include "app/shared/password_store.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/event.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"
#include "tests/support/small_disk.h"

namespace {

using nlohmann::json;
using support::habitJson;

// Each test launches the program through the fixture at a set clock time, opens the preferences
// window by the menu action or straight on a tab, and works its controls by identifier through the
// harness h. It then compares what the controls show with the stored defaults, the app's globals
// and the events the harness recorded. The launch must come first, since the accessors dereference
// the window controller without a check. With a password stored, pass() has to follow the opening
// before a click can reach a tab, and answers to alerts and panels are queued before the click
// that raises them.
constexpr const char* kPassword = "s3cret-Pass";

// Keeps no state of its own: prefs() and tabs() look the controllers up anew at each call, so they
// follow a second launch within one test. A reference a test takes from them belongs to the launch
// it was taken in.
class PreferencesTest : public support::DayOfUseTest {
 protected:
  // 10:00, the morning routine done: no blocking window; `password` stored when given.
  void midMorning(bool password = false, const std::function<void(support::Harness&)>& more = {}) {
    launchAt("2024-01-02 10:00:00", "2024-01-02 07:30:00", password, more);
  }
  void launchAt(const char* start, const char* lastShown, bool password = false,
                const std::function<void(support::Harness&)>& more = {}) {
    // The day always has one habit in each of its three lists. Only the clock, the last-shown
    // time, the password and the extra setup vary.
    support::HarnessOptions o;
    o.start = start;
    launchUsedBefore(
        o,
        support::daySettings(json::array({habitJson("Water", 60)}), json::array({habitJson("Tidy", 60)}),
                             json::array({habitJson("Walk", 30)})),
        lastShown, [&](support::Harness& m) {
          // What is stored is the record made from kPassword, not the text itself, so pass() has
          // to type that same constant for the gate to open.
          if (password)
            m.defaults().set(app::kUserdefaultsAppPassword, os::Value::string(*app::passwordRecord(
                                                                kPassword, app::kPasswordIterationsAtLeast)));
          // Runs last, so a test's own defaults win over those set above.
          if (more) more(m);
        });
  }
  app::preferencesWindowController& prefs() { return *app::preferencesWindowControllerObj(); }
  app::preferencesTabViewController& tabs() { return *prefs().tabViewController(); }
  int selected() { return tabs().selectedTabViewItemIndex(); }
  // True only when the gate exists, its view has loaded and that view hangs directly on the tab
  // view. The checks run in this order and stop at the first that fails, so the question can also
  // be asked when no gate was made or when it went with its window.
  bool gateOverTabs() {
    auto& gate = prefs().enterPasswordVcObj;
    return gate && gate->isViewLoaded() && gate->view()->superview() == tabs().view().get();
  }
  void openFromMenu() {
    onMain([] { app::appdelegate()->menuItem_Preferences(); });
  }
  // Does not answer the gate: with a password stored and the window closed, the tab is selected
  // and the gate then covers it.
  void openOnTab(int index) {
    onMain([index] { app::preferencesWindowControllerObj()->showOnTab(index); });
  }
  // The result does not say that the tab changed: it is true under the gate as well, where the
  // switch is refused. Check selected() for the effect.
  bool ctrlTab() { return h->key(ui::KeyCode::tab, ui::ModifierFlags::control); }
  // A failed ASSERT here leaves only this helper, not the test that called it, so later
  // expectations may fail as a consequence.
  void pass() {
    ASSERT_TRUE(h->type("textFieldPassword", kPassword));
    ASSERT_TRUE(h->click("btnOk"));
  }
  std::vector<std::string> alertMessages() {
    std::vector<std::string> out;
    for (const auto& e : h->events("alert")) out.push_back(e["message"]);
    return out;
  }
};

// --- the window and its tabs ---------------------------------------------------------------------

TEST_F(PreferencesTest, UnderTheGateNoWayOfSwitchingTabsGetsThrough) {
  midMorning(true);
  openFromMenu();
  ASSERT_TRUE(gateOverTabs());
  EXPECT_EQ(selected(), 0);
  EXPECT_EQ(prefs().window()->levelKey(), ui::WindowLevelKey::popUpMenu);
  // A click on a tab lands on the gate; the keyboard and code are refused.
  EXPECT_EQ(h->driver().click("tab3"),
            "\"tab3\" cannot be clicked: \"enterPasswordVc\" lies over its centre");
  EXPECT_TRUE(ctrlTab());
  // The switch made from code meets the same refusal as the key, so the veto cannot sit in the
  // input handling alone.
  onMain([this] { tabs().setSelectedTabViewItemIndex(4); });
  EXPECT_EQ(selected(), 0);
  // The index and the buttons are checked apart: a refused switch must not leave another button
  // lit over tab 0.
  EXPECT_TRUE(tabs().tabButton(0)->isOn());
  EXPECT_FALSE(tabs().tabButton(3)->isOn());

  // With the password given, the click that was covered before lands. From tab 3 two Control-Tabs
  // reach 5, the last tab, a third goes to 0, and with shift added the step back from 0 ends at 5
  // again.
  pass();
  EXPECT_FALSE(gateOverTabs());
  EXPECT_TRUE(h->click("tab3"));
  EXPECT_EQ(selected(), 3);
  EXPECT_TRUE(ctrlTab());
  EXPECT_EQ(selected(), 4);
  EXPECT_TRUE(ctrlTab());
  EXPECT_EQ(selected(), 5);
  // Control-Tab wraps round.
  EXPECT_TRUE(ctrlTab());
  EXPECT_EQ(selected(), 0);
  EXPECT_TRUE(h->key(ui::KeyCode::tab, ui::ModifierFlags::control | ui::ModifierFlags::shift));
  EXPECT_EQ(selected(), 5);
}

// The veto follows the stored password and not the sight of the gate: once the password is cleared
// the key moves from tab 0 to 1, though the gate's view is still attached.
TEST_F(PreferencesTest, APasswordClearedUnderTheGateLetsTabsThroughWhileTheGateStays) {
  midMorning(true);
  openFromMenu();
  ASSERT_TRUE(gateOverTabs());
  onMain([] { app::clearPassword(); });
  EXPECT_TRUE(ctrlTab());
  EXPECT_EQ(selected(), 1);
  EXPECT_TRUE(gateOverTabs());
}

// A stored password refuses every switch under the gate, so a road to a tab must select it first
// and raise the gate second. In the other order the window would stay on its old tab.
TEST_F(PreferencesTest, TheRoadsToATabSelectItBeforeTheGateComes) {
  struct Case {
    const char* name;
    bool password;
    bool visibleBefore;
    bool gate;
  };
  const Case cases[] = {
      {"no password", false, false, false},
      {"password, window closed", true, false, true},
      {"password, window already open and answered", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh launch for each case, so that no open window or answered gate carries over from the
    // case before.
    midMorning(c.password);
    // An answered gate holds for as long as the window stays open: the second road into it must
    // not ask again.
    if (c.visibleBefore) {
      openFromMenu();
      pass();
    }
    openOnTab(app::kFocusTabIndex);
    EXPECT_TRUE(prefs().window()->isVisible());
    EXPECT_EQ(selected(), app::kFocusTabIndex);
    EXPECT_EQ(gateOverTabs(), c.gate);
  }
  // Closed by its close button under the gate, the gate goes with the window: the next road
  // selects its tab and one fresh gate covers the tabs.
  midMorning(true);
  openFromMenu();
  onMain([this] { prefs().window()->performUserClose(); });
  ASSERT_FALSE(prefs().window()->isVisible());
  EXPECT_FALSE(gateOverTabs());
  openOnTab(app::kFocusTabIndex);
  EXPECT_EQ(selected(), app::kFocusTabIndex);
  ASSERT_TRUE(gateOverTabs());
  // Each comparison adds 0 or 1, so a sum of 1 means the current gate's view is attached exactly
  // once, not stacked by the second opening.
  int gates = 0;
  for (const auto& v : tabs().view()->subviews()) gates += v == prefs().enterPasswordVcObj->view();
  EXPECT_EQ(gates, 1);
}

TEST_F(PreferencesTest, ClosingIsRefusedWhileTheSchemaIsFetched) {
  midMorning();
  openFromMenu();
  // Starts as true, so the expectation below fails unless the close was really tried and refused.
  bool closed = true;
  onMain([&] {
    // The flag is set by hand in place of a real fetch, in the same main-thread step as the close,
    // so nothing there can clear it in between.
    app::isGettingSchema = true;
    closed = prefs().window()->performUserClose();
  });
  EXPECT_FALSE(closed);
  EXPECT_TRUE(prefs().window()->isVisible());
  // Only the flag differs from the first try, which shows that it alone held the window open.
  onMain([&] {
    app::isGettingSchema = false;
    closed = prefs().window()->performUserClose();
  });
  EXPECT_TRUE(closed);
  EXPECT_FALSE(prefs().window()->isVisible());
}

// --- the General tab -----------------------------------------------------------------------------

TEST_F(PreferencesTest, TheGeneralTabFollowsTheStoredBooleansOnly) {
  struct Case {
    const char* name;
    std::optional<os::Value> stored;  // under each of the three keys
    bool boxesOn;
    bool copiesBefore;  // kIsReducedMotion and isPromptToRememberHabit before the tab shows
    bool copiesAfter;
  };
  // For the two booleans the copies start as the opposite of the stored value, so a match
  // afterwards proves that showing the tab wrote them. For the integer they start as true and must
  // stay so, while the boxes remain off.
  const Case cases[] = {
      {"true", os::Value::boolean(true), true, false, true},
      {"false", os::Value::boolean(false), false, true, false},
      // An integer 1 is no Bool: boxes and copies stay as they were.
      {"an integer", os::Value::integer(1), false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    midMorning();
    // Written after the launch and before the window opens, so it is the showing of the tab, not
    // the start of the program, that has to pick the values up.
    onMain([&] {
      for (const char* key : {app::kUserdefaultsPomodoroModeEnabled, app::kUserdefaultsReducedMotion,
                              app::kUserdefaultsPromptToRememberHabit})
        h->defaults().set(key, *c.stored);
      app::kIsReducedMotion = c.copiesBefore;
      app::isPromptToRememberHabit = c.copiesBefore;
    });
    openFromMenu();
    app::generalVc& general = *tabs().general;
    EXPECT_EQ(general.checkBoxPomodoroMode->isOn(), c.boxesOn);
    EXPECT_EQ(general.checkBoxReduceMotion->isOn(), c.boxesOn);
    EXPECT_EQ(general.checkBoxPromptToAskNextHabit->isOn(), c.boxesOn);
    EXPECT_EQ(app::kIsReducedMotion, c.copiesAfter);
    EXPECT_EQ(app::isPromptToRememberHabit, c.copiesAfter);
  }
}

TEST_F(PreferencesTest, AClickStoresTheBoxAndItsCopyAtOnce) {
  midMorning();
  openFromMenu();
  // The values before the click are read, not assumed, so the test holds whatever the built-in
  // settings are. An absent pomodoro key counts as false, and one click must then store true.
  const bool motionBefore = app::kIsReducedMotion;
  const bool promptBefore = app::isPromptToRememberHabit;
  const bool pomodoroBefore = h->defaults().boolean(app::kUserdefaultsPomodoroModeEnabled).value_or(false);
  for (const char* box : {"checkBoxReduceMotion", "checkBoxPromptToAskNextHabit", "checkBoxPomodoroMode"})
    ASSERT_TRUE(h->click(box));
  EXPECT_EQ(app::kIsReducedMotion, !motionBefore);
  // The stored value is an optional, and an empty one never equals a bool, so a key that was not
  // written fails here too.
  EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsReducedMotion), !motionBefore);
  EXPECT_EQ(app::isPromptToRememberHabit, !promptBefore);
  EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsPromptToRememberHabit), !promptBefore);
  EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsPomodoroModeEnabled), !pomodoroBefore);
}

TEST_F(PreferencesTest, TheSyncFolderIsChosenStoredAndShown) {
  midMorning(false, [](support::Harness& m) {
    m.defaults().set(app::kUserdefaultsSelectedFolder, os::Value::integer(3));
  });
  openFromMenu();
  app::generalVc& general = *tabs().general;
  // A value that is no text counts as none.
  EXPECT_EQ(general.lblCurrentFolderUrl->stringValue(), "Please select a Folder.");

  const std::string folder = h->host().folders().home + "/Dropbox";
  // Queued before the click, because the panel takes its answer while the click is being handled.
  h->host().queuePanelAnswer(std::vector<std::string>{folder});
  ASSERT_TRUE(h->click("btnSelectFolder"));
  auto panels = h->events("panel");
  ASSERT_EQ(panels.size(), 1u);
  EXPECT_EQ(panels[0]["prompt"], "Select");
  EXPECT_EQ(panels[0]["message"], "Please select a folder");
  EXPECT_EQ(panels[0]["folders"], true);
  EXPECT_EQ(panels[0]["files"], false);
  EXPECT_EQ(h->defaults().string(app::kUserdefaultsSelectedFolder), folder);
  EXPECT_EQ(general.lblCurrentFolderUrl->stringValue(), folder);

  // Cancel keeps the folder; showing the tab again reads it back.
  h->host().queuePanelAnswer(std::nullopt);
  ASSERT_TRUE(h->click("btnSelectFolder"));
  EXPECT_EQ(h->defaults().string(app::kUserdefaultsSelectedFolder), folder);
  // Leaving for tab 3 and coming back makes the General tab appear again, which rereads the stored
  // folder instead of keeping the label's old text.
  EXPECT_TRUE(h->click("tab3"));
  EXPECT_TRUE(h->click("tab0"));
  EXPECT_EQ(general.lblCurrentFolderUrl->stringValue(), folder);
}

// A sync file that cannot be read is never written over, so nothing syncs: the sync line says so
// while it lasts, and the log says it once.
TEST_F(PreferencesTest, ASyncFileThatCannotBeReadIsSaidOnTheSyncLine) {
  std::string folder;
  // The folder's path is built inside the setup, where the machine's home folder can first be
  // asked for, and is kept for the checks below.
  midMorning(false, [&](support::Harness& m) {
    folder = m.host().folders().home + "/Dropbox";
    ASSERT_TRUE(m.host().files().createDirectory(folder));
    ASSERT_TRUE(m.host().files().writeFile(folder + "/timestamp.plist", "<plist>half synced"));
    m.defaults().set(app::kUserdefaultsSelectedFolder, os::Value::string(folder));
  });
  openFromMenu();
  app::generalVc& general = *tabs().general;
  EXPECT_EQ(general.lblCurrentFolderUrl->stringValue(), folder);
  EXPECT_FALSE(general.lblSyncFileProblem->isHidden());
  EXPECT_EQ(general.lblSyncFileProblem->stringValue(),
            "The sync file in this folder cannot be read: nothing syncs until it is mended or removed.");
  // A second showing of the tab must keep the line visible but add nothing to the log, which is
  // counted below.
  EXPECT_TRUE(h->click("tab3"));
  EXPECT_TRUE(h->click("tab0"));
  EXPECT_FALSE(general.lblSyncFileProblem->isHidden());
  // The broken file is left byte for byte as it was.
  EXPECT_EQ(h->host().files().contents(folder + "/timestamp.plist"), "<plist>half synced");
  size_t said = 0;
  for (const std::string& line : h->debugLog())
    if (line.find("The sync file " + folder + "/timestamp.plist cannot be read") != std::string::npos) ++said;
  EXPECT_EQ(said, 1u);

  // Removed, the next routine makes it again: the line goes.
  ASSERT_TRUE(h->host().files().removeItem(folder + "/timestamp.plist"));
  EXPECT_TRUE(h->click("tab3"));
  EXPECT_TRUE(h->click("tab0"));
  EXPECT_TRUE(general.lblSyncFileProblem->isHidden());
}

TEST_F(PreferencesTest, ReducedMotionTakesEffectAtTheNextAbortWithoutARelaunch) {
  // Switched in the morning, seen at the next break's abort.
  for (const bool reducedBefore : {false, true}) {
    SCOPED_TRACE(reducedBefore);
    midMorning(false, [&](support::Harness& m) {
      m.defaults().set(app::kUserdefaultsReducedMotion, os::Value::boolean(reducedBefore));
    });
    openFromMenu();
    ASSERT_TRUE(h->click("checkBoxReduceMotion"));
    // 3005 seconds take the clock from 10:00:00 to 10:50:05, by which time the break's window is
    // up.
    h->advance(50 * 60 + 5);
    ASSERT_TRUE(blockingWindowVisible());
    ASSERT_TRUE(h->click("btnAbort"));
    auto countDown = app::abortingCountDownVcObj();
    ASSERT_TRUE(countDown->isAppeared());
    // The click inverted the setting: stored false means motion is now reduced and no picture
    // shows, stored true means it is no longer reduced and the picture is back. So the picture is
    // present exactly when reducedBefore is true.
    ASSERT_EQ(countDown->imgViewGif->image().has_value(), reducedBefore);
    if (reducedBefore) {
      EXPECT_EQ(countDown->imgViewGif->image()->name, "Crying_small");
    }
  }
}

// --- the Password tab ----------------------------------------------------------------------------

TEST_F(PreferencesTest, ThePasswordTabSaysWhetherOneIsSetAndTheStoredOneOpensTheGate) {
  midMorning();
  // One text and one number: the title is used only once a password is set, and the number must be
  // passed over for the built-in text.
  app::configjson["passwordPreferencesInfo"] = {{"titleChangePassword", "New secret"},
                                                {"passwordSetText", 7}};
  openFromMenu();
  ASSERT_TRUE(h->click("tab3"));
  app::passwordVc& tab = *tabs().password;
  EXPECT_EQ(tab.lblTitle->stringValue(), "Set Password");
  EXPECT_EQ(tab.btnChangePassword->title(), "Set Password");
  EXPECT_EQ(tab.textFieldNewPassword->placeholderString(), "New Password");
  EXPECT_EQ(tab.textFieldConfirmPassword->placeholderString(), "Confirm Password");
  EXPECT_EQ(tab.lblPasswordState->stringValue(), "You do not have a password set.");

  // Blanks are characters.
  h->answerNextAlert(0);
  ASSERT_TRUE(h->type("textFieldNewPassword", "  "));
  ASSERT_TRUE(h->type("textFieldConfirmPassword", "  "));
  ASSERT_TRUE(h->click("btnChangePassword"));
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"Password successfully set."});
  EXPECT_EQ(tab.lblTitle->stringValue(), "New secret");
  EXPECT_EQ(tab.btnChangePassword->title(), "Change Password");
  EXPECT_EQ(tab.textFieldNewPassword->placeholderString(), "*****");
  // A value that is no text keeps the built-in one.
  EXPECT_EQ(tab.lblPasswordState->stringValue(), "You have an active password set.");
  // A success empties both fields, unlike the failed store in the next test, which keeps what was
  // typed.
  EXPECT_EQ(tab.textFieldNewPassword->stringValue(), "");
  EXPECT_EQ(tab.textFieldConfirmPassword->stringValue(), "");
  EXPECT_EQ(app::verifyAppPassword("  "), app::PasswordCheck::correct);
  EXPECT_EQ(count("  "), 0);
}

// A full settings folder, on a real tmpfs: no success is said of a password that is not on disk,
// and nothing changes, now or at the next start.
TEST_F(PreferencesTest, APasswordThatCannotBeStoredIsSaidSoAndNothingChanges) {
  midMorning();
  openFromMenu();
  ASSERT_TRUE(h->click("tab3"));
  // Mounted only once the program is running and the tab is open, so the start's own writes are
  // untouched and the full disk is met by the password alone.
  support::SmallDisk disk(h->host().folders().home + "/Library/Preferences");
  ASSERT_TRUE(disk.mounted()) << disk.error();
  ASSERT_TRUE(disk.fill());
  h->answerNextAlert(0);
  ASSERT_TRUE(h->type("textFieldNewPassword", kPassword));
  ASSERT_TRUE(h->type("textFieldConfirmPassword", kPassword));
  ASSERT_TRUE(h->click("btnChangePassword"));
  EXPECT_EQ(alertMessages(), std::vector<std::string>{"The password could not be stored."});
  app::passwordVc& tab = *tabs().password;
  EXPECT_FALSE(app::isPasswordSet());
  EXPECT_EQ(tab.lblPasswordState->stringValue(), "You do not have a password set.");
  // The typed password stays in its field, so the user can try again without retyping it.
  EXPECT_EQ(tab.textFieldNewPassword->stringValue(), kPassword);
  // What the next start reads.
  EXPECT_EQ(os::PlistFileDefaultsStore(h->host().defaultsPath()).load().count(app::kUserdefaultsAppPassword),
            0u);
}

// --- the Uninstall tab ---------------------------------------------------------------------------

TEST_F(PreferencesTest, NoOnTheUninstallQuestionChangesNothing) {
  midMorning();
  // Only the yes text is given, so the question must show "Go" beside the built-in "No".
  app::configjson["common"] = {{"yesText", "Go"}};
  openFromMenu();
  ASSERT_TRUE(h->click("tab4"));
  EXPECT_EQ(tabs().uninstall->btUninstall->title(), "Uninstall");
  // Answers count the buttons from 0, so 1 is the second one, "No".
  h->answerNextAlert(1);
  ASSERT_TRUE(h->click("btUninstall"));
  auto alerts = h->events("alert");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0]["message"], "Are you sure you want to giveup all your habits and uninstall Quorvel?");
  EXPECT_EQ(alerts[0]["buttons"], json::array({"Go", "No"}));
  EXPECT_EQ(count("App uninstall clicked by user"), 0);
  EXPECT_TRUE(h->platformOperations("launchAgentUnload").empty());
  EXPECT_TRUE(h->isRunning());
}

// The Settings tab grows the window for its editors; the other tabs are laid out for the
// window's own size, which it takes again when another tab is chosen.
TEST_F(PreferencesTest, TheWindowTakesItsSizeAgainWhenTheSettingsTabIsLeft) {
  midMorning();
  openFromMenu();
  ui::Window& window = *app::preferencesWindowControllerObj()->window();
  const ui::Rect before = window.frame();
  ASSERT_TRUE(h->click("tab2"));
  // Choosing the Settings tab is followed by the advanced button before the growth is checked. The
  // ASSERT on the width keeps the loop from passing on a window that never grew.
  ASSERT_TRUE(h->click("btnAdvanced"));
  ASSERT_GT(window.frame().width(), before.width());
  for (const char* tab : {"tab0", "tab1", "tab3", "tab4"}) {
    SCOPED_TRACE(tab);
    ASSERT_TRUE(h->click(tab));
    EXPECT_EQ(window.frame(), before);
    // Back to the advanced editor, so that the next tab is again chosen from Settings and not from
    // a window already at its own size.
    ASSERT_TRUE(h->click("tab2"));
    ASSERT_TRUE(h->click("btnAdvanced"));
  }
}

TEST_F(PreferencesTest, UninstallUnloadsTheAgentForGoodAndEndsTheProgramKeepingTheData) {
  // Launched with a password so that the end can show it survives the uninstall.
  midMorning(true);
  openFromMenu();
  pass();
  ASSERT_TRUE(h->click("tab4"));
  // Two alerts follow one another within the click: the first 0 is the yes to the question, the
  // second the only button, OK, of the closing notice. Both answers must be waiting beforehand.
  h->answerNextAlert(0);
  h->answerNextAlert(0);
  ASSERT_TRUE(h->click("btUninstall"));
  auto alerts = h->events("alert");
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(
      alerts[1]["message"],
      "All the app related processes will abort and the app will close itself. Then remove the program with "
      "your package manager (sudo apt remove quorvel).");
  EXPECT_EQ(alerts[1]["buttons"], json::array({"OK"}));
  EXPECT_EQ(count("App uninstall clicked by user"), 1);
  // The program ends here by the uninstall, which must not also be counted as the user's quit.
  EXPECT_EQ(count("App quit clicked by user"), 0);
  auto unloads = h->platformOperations("launchAgentUnload");
  ASSERT_EQ(unloads.size(), 1u);
  std::string agent;
  onMain([&] { agent = app::launchAgentPath(); });
  EXPECT_EQ(unloads[0]["path"], agent);
  // The unload is asked for as a lasting one, although the agent's file itself stays on the disk.
  EXPECT_EQ(unloads[0]["persistent"], true);
  EXPECT_FALSE(h->isRunning());
  // What stays: the agent's file, the password and the rest of the defaults.
  EXPECT_TRUE(h->host().files().fileExists(unloads[0]["path"].get<std::string>()));
  EXPECT_TRUE(h->defaults().has(app::kUserdefaultsAppPassword));
  EXPECT_TRUE(h->events("csv").empty());
  // Other requests may have been made during the run, but none of them may send data by POST.
  for (const os::HttpRequest& r : h->requests()) EXPECT_NE(r.method, "POST");
}

}  // namespace
