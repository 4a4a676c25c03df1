// The application blocking on the simulated machine: what a running focus block, habit or activity
// hides as applications come to the front, its one notification per application, the browser
// checks each activation starts and stops, and application mode's launches.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/focus/browser_tab_checks.h"
#include "app/focus/enforcement.h"
#include "app/focus/focus_types.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/value.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;

// These paths identify the applications both in the simulated machine and in the type's allow
// list. Files is not on that list, yet the tests expect it to be left in front during a block.
constexpr const char* kEditor = "/usr/share/applications/org.gnome.TextEditor.desktop";
constexpr const char* kGimp = "/usr/share/applications/org.gimp.GIMP.desktop";
constexpr const char* kTerminal = "/usr/share/applications/org.gnome.Terminal.desktop";
constexpr const char* kFirefox = "/usr/share/applications/firefox-esr.desktop";
constexpr const char* kFiles = "/usr/share/applications/org.gnome.Nautilus.desktop";

// Gives the stored form of the focus types: an array with one entry, so Writing has index 0.
// Editor and Firefox are on its list, and `allowAll` overrides that list without changing it.
os::Value writingType(bool allowAll) {
  return os::Value::array({os::Value::dict(
      {{"name", os::Value::string("Writing")},
       {"color", os::Value::string("3C96D0")},
       {"appsArray", os::Value::array({os::Value::string(kEditor), os::Value::string(kFirefox)})},
       {"urlsArray", os::Value::array()},
       {"isAllowedAllApps", os::Value::boolean(allowAll)},
       {"isAllowedAllUrls", os::Value::boolean(true)}})});
}

class AppBlockingBlockTest : public support::DayOfUseTest {
 protected:
  // Launches the program with the Writing type stored and then sets up the running applications.
  // No block is started, so each test chooses when its rules begin.
  void start(bool allowAll = false) {
    launchUsedBefore({.start = "2024-01-01 14:15:00"},
                     support::daySettings(json::array({support::habitJson("Water", 60)}), json::array(),
                                          json::array({support::habitJson("Walk", 30)})),
                     "2024-01-01 07:30:00", [allowAll](support::Harness& m) {
                       // The type goes into the stored preferences instead of straight into
                       // arrFocusType, so the program's own reading of it is part of the test.
                       m.defaults().set(app::kUserdefaultsArrFocusTypes, writingType(allowAll));
                     });
    // Works on a copy of the machine, which has no effect until setMachine hands it back. The rest
    // of the machine's state is kept that way.
    sim::Machine m = h->machine();
    // After each disallowed one an allowed one, so that a hide hands the front to it.
    m.runningApplications = {{"Firefox", kFirefox, 304, "org.mozilla.firefox"},
                             {"Gimp", kGimp, 302, "org.gimp.GIMP"},
                             {"Files", kFiles, 101, "org.gnome.Nautilus"},
                             {"Terminal", kTerminal, 303, "org.gnome.Terminal"},
                             {"Text Editor", kEditor, 301, "org.gnome.TextEditor"}};
    h->setMachine(m);
    h->advance(0.001);
  }
  void startBlock() {
    onMain([] { app::appdelegate()->startFocusModeOfType(0, 30, "", app::FocusStartPath::startScreen); });
  }
  // The extra millisecond lets the work set off by the activation run. It is far shorter than the
  // one-second checks, so a hide seen right after this call normally comes from the activation
  // itself.
  void bringToFront(const char* path) {
    h->setFrontApplication(path);
    h->advance(0.001);
  }
  // Lists the hides since the events were last cleared, in order and with repeats. Expectations in
  // a test therefore grow as it goes on.
  std::vector<int> hiddenPids() const {
    std::vector<int> out;
    for (const auto& e : h->platformOperations("hide")) out.push_back(e["pid"]);
    return out;
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& n : h->notifications()) out.push_back(n.title);
    return out;
  }
  // Counts live timers by label, which shows whether a check is running and also whether a restart
  // left a second one behind.
  size_t timers(const char* label) { return h->host().virtualExecutor().liveTimerCount(label); }
};

TEST_F(AppBlockingBlockTest, ADisallowedApplicationIsHiddenAtOnceAndNotifiedOncePerBlock) {
  start();
  startBlock();
  bringToFront(kEditor);
  bringToFront(kFiles);
  EXPECT_TRUE(hiddenPids().empty());

  // Gimp stands just before Files in the list of running applications, so hiding it brings Files
  // to the front. Files is allowed, and the chain ends there with one hide.
  bringToFront(kGimp);
  EXPECT_EQ(hiddenPids(), std::vector<int>{302});
  EXPECT_EQ(h->machine().frontApplication, kFiles) << "the front moved on to the next visible one";
  // Gimp is hidden a second time but not notified again: three hides in all, two titles.
  bringToFront(kGimp);
  bringToFront(kTerminal);
  EXPECT_EQ(hiddenPids(), (std::vector<int>{302, 302, 303}));
  EXPECT_EQ(titles(), (std::vector<std::string>{"Gimp isn't allowed in the Writing focus mode.",
                                                "Terminal isn't allowed in the Writing focus mode."}));
  for (const auto& n : h->notifications()) EXPECT_EQ(n.body, "");

  // A new block notifies afresh, with the document's text where it has one.
  onMain([] {
    // Ending the block also ends its record of who was notified. The custom text is set before the
    // next block starts, and its two placeholders are filled with the application's and the type's
    // name.
    app::appdelegate()->focusModeAborted();
    app::configjson["common"]["appBlockNotificationTitle"] = "No <APP_NAME> during <FOCUS_NAME>";
  });
  startBlock();
  bringToFront(kGimp);
  // Two titles from the first block and one from the second. The check is fatal because back()
  // needs a list that is not empty.
  ASSERT_EQ(titles().size(), 3u);
  EXPECT_EQ(titles().back(), "No Gimp during Writing");

  // Over: nothing is hidden any more, and the one-second check has stopped.
  onMain([] { app::appdelegate()->focusModeAborted(); });
  EXPECT_EQ(timers(app::kAllowedAppsTimerLabel), 0u);
  const size_t hides = hiddenPids().size();
  bringToFront(kGimp);
  // Three seconds would hold three ticks of the one-second check, so a check left running would be
  // noticed here.
  h->advance(3);
  EXPECT_EQ(hiddenPids().size(), hides);
}

TEST_F(AppBlockingBlockTest, TheOneSecondCheckHidesWhatBecameDisallowedWithoutAnActivation) {
  start(/*allowAll=*/true);
  startBlock();
  bringToFront(kGimp);
  h->advance(2);
  EXPECT_TRUE(hiddenPids().empty()) << "a type that allows all hides nothing";
  EXPECT_TRUE(titles().empty());

  // The preferences take the allow-all away while the block runs.
  onMain([] {
    // The flag is cleared before fillAllowAppArray is called, so that the call works from the new
    // value. No application changes place, which leaves the periodic check as the one thing that
    // can notice.
    app::arrFocusType[0].isAllowedAllApps = false;
    app::appdelegate()->fillAllowAppArray();
  });
  // Counted from the start of the block, 0.001 + 2 + 0.998 makes 2.999 seconds, just short of the
  // third tick. The next full second crosses 3.0 once, which gives a single hide and a single
  // notification.
  h->advance(0.998);
  EXPECT_TRUE(hiddenPids().empty());
  h->advance(1.0);
  EXPECT_EQ(hiddenPids(), std::vector<int>{302});
  EXPECT_EQ(titles().size(), 1u);
}

TEST_F(AppBlockingBlockTest, EachActivationStartsTheBrowserCheckThatFitsAndStopsTheOthers) {
  start();
  // Outside a block a browser gets the always-blocked sites' check, until the next change.
  bringToFront(kFirefox);
  EXPECT_EQ(timers(app::kBlockUrlTimerLabel), 1u);
  bringToFront(kEditor);
  EXPECT_EQ(timers(app::kBlockUrlTimerLabel), 0u);

  startBlock();
  // Inside the block the browser gets the focus type's check in place of the one for
  // always-blocked sites, so the two labels must swap and not add up.
  bringToFront(kFirefox);
  EXPECT_EQ(timers(app::kAllowUrlTimerLabel), 1u);
  EXPECT_EQ(timers(app::kBlockUrlTimerLabel), 0u);
  bringToFront(kFirefox);
  EXPECT_EQ(timers(app::kAllowUrlTimerLabel), 1u) << "replaced, not added";
  bringToFront(kEditor);
  EXPECT_EQ(timers(app::kAllowUrlTimerLabel), 1u) << "an allowed application leaves it to its own tick";
  bringToFront(kTerminal);
  EXPECT_EQ(timers(app::kAllowUrlTimerLabel), 0u) << "a disallowed one stops it at once";
}

TEST_F(AppBlockingBlockTest, NothingIsBlockedWhenTheWorkspaceShowsNoApplication) {
  start();
  startBlock();
  sim::Machine m = h->machine();
  // An empty path stands for no application in front. The block goes on and its checks still tick
  // during the three seconds below, but they have nothing to judge.
  m.frontApplication.clear();
  h->setMachine(m);
  h->advance(3);
  EXPECT_TRUE(hiddenPids().empty());
  EXPECT_TRUE(titles().empty());
}

TEST_F(AppBlockingBlockTest, AnActivityInsideABlockIsHeldToBothRules) {
  start();
  startBlock();
  onMain([] {
    app::breakActivity stretch;
    stretch.name = "Stretch";
    stretch.openSpecificApps = true;
    // One entry is a desktop id in lower case and the other a file name in mixed case without its
    // suffix. Both must still find their applications.
    stretch.allowApps = std::vector<std::string>{"org.gimp.gimp", "Firefox-ESR"};
    stretch.allowUrls = std::vector<std::string>{"mailto:someone@example.com", "example.com"};
    // The state and the activity are set before the start call, which takes no arguments and has
    // to find its applications there. The action is set to running afterwards; the activity's
    // check stops once it no longer is.
    app::currentState = app::CURRENTSTATE::_ACTIVITY_;
    app::currentActivityPlaying = stretch;
    app::appdelegate()->startTimerActivitiesAllowedApp();
    app::currentAction = app::ACTION::_RUNNING_;
  });
  std::vector<std::string> launched;
  for (const auto& e : h->platformOperations("launchApplication")) launched.push_back(e["path"]);
  // Each allowed application is launched in list order and then the first one once more, so two
  // entries give three launches.
  EXPECT_EQ(launched, (std::vector<std::string>{kGimp, kFirefox, kGimp}));
  // The first address is a mailto one and is refused, and the second is not tried in its place.
  EXPECT_TRUE(h->platformOperations("openUrl").empty()) << "only the first address, and only http or https";
  EXPECT_EQ(count("not opening the allowed address - mailto:someone@example.com"), 1);

  // The activity's rule decides at the activation; the block's check still hides it a second later.
  bringToFront(kGimp);
  EXPECT_TRUE(hiddenPids().empty());
  h->advance(1.0);
  EXPECT_EQ(hiddenPids(), std::vector<int>{302});
  EXPECT_EQ(titles().size(), 1u);

  // An allowed browser gets the activity's site check; the editor, allowed by the block alone,
  // is hidden at once without a notification.
  bringToFront(kFirefox);
  EXPECT_EQ(timers(app::kAllowUrlForActivityTimerLabel), 1u);
  EXPECT_EQ(timers(app::kAllowUrlTimerLabel), 0u);
  bringToFront(kEditor);
  EXPECT_EQ(hiddenPids(), (std::vector<int>{302, 301}));
  EXPECT_EQ(titles().size(), 1u);

  // Once the activity no longer runs, its check stops itself within a second.
  EXPECT_EQ(timers(app::kActivityAllowedAppTimerLabel), 1u);
  onMain([] { app::currentAction = app::ACTION::_FINISHED_; });
  h->advance(1.0);
  EXPECT_EQ(timers(app::kActivityAllowedAppTimerLabel), 0u);
}

// Windows that match no desktop entry: judged by their window class, else their program.
constexpr const char* kGame = "/opt/game/game.x86_64";
constexpr const char* kTool = "/home/user/bin/tool";

class WindowsWithoutEntries : public AppBlockingBlockTest {
 protected:
  // Adds two windows without a desktop entry to the machine that start() set up.
  void startWithStrangers() {
    start();
    sim::Machine m = h->machine();
    // Each before an application that every test here allows, which a hide hands the front to.
    auto& apps = m.runningApplications;
    // Position 2 lies between Gimp and Files, so hiding the game hands the front to Files. The
    // tool goes in just before the last entry, so hiding it hands the front to the editor.
    apps.insert(apps.begin() + 2, sim::MachineApplication{.name = "Game",
                                                          .path = kGame,
                                                          .pid = 305,
                                                          .windowClass = "steam_app_42",
                                                          .executable = "game.x86_64"});
    apps.insert(apps.end() - 1, sim::MachineApplication{.path = kTool, .pid = 306, .executable = "tool"});
    h->setMachine(m);
    h->advance(0.001);
  }
  // Starts an activity with no focus block, so that its own list decides alone. The caller passes
  // "Text Editor" as well, because the front falls to the editor when the tool is hidden.
  void startActivity(std::vector<std::string> allowApps) {
    onMain([allowApps] {
      app::breakActivity a;
      a.name = "Play";
      a.openSpecificApps = true;
      a.allowApps = allowApps;
      app::currentState = app::CURRENTSTATE::_ACTIVITY_;
      app::currentActivityPlaying = a;
      app::appdelegate()->startTimerActivitiesAllowedApp();
      app::currentAction = app::ACTION::_RUNNING_;
    });
  }
};

TEST_F(WindowsWithoutEntries, AreHiddenDuringABlockAndNotifiedByTheirName) {
  startWithStrangers();
  startBlock();
  bringToFront(kGame);
  bringToFront(kTool);
  EXPECT_EQ(hiddenPids(), (std::vector<int>{305, 306}));
  // The game also has a name, "Game", but the window class is what the title shows. The tool has
  // neither name nor class, so its program name is used.
  EXPECT_EQ(titles(), (std::vector<std::string>{"steam_app_42 isn't allowed in the Writing focus mode.",
                                                "tool isn't allowed in the Writing focus mode."}));
}

TEST_F(WindowsWithoutEntries, AreAllowedInAHabitOrActivityByTheirClassOrProgramName) {
  startWithStrangers();
  // The game is matched by its window class whatever the case of the letters. The tool is not
  // listed and is hidden.
  startActivity({"Text Editor", "Steam_App_42"});
  bringToFront(kGame);
  EXPECT_TRUE(hiddenPids().empty());
  bringToFront(kTool);
  EXPECT_EQ(hiddenPids(), std::vector<int>{306});
  h->advance(1.0);
  onMain([] { app::currentAction = app::ACTION::_FINISHED_; });

  startActivity({"Text Editor", "TOOL"});
  bringToFront(kTool);
  bringToFront(kGame);
  // The list still holds the 306 hidden during the first activity. Just 305 is new, so the tool
  // was left in front this time and the game was not.
  EXPECT_EQ(hiddenPids(), (std::vector<int>{306, 305}));
}

// Whatever form of an entry the launcher opens, the rules let that application stay in front and
// hide the others.
TEST_F(AppBlockingBlockTest, EveryFormOfAnEntryLaunchesAndAllowsTheSameApplication) {
  start();
  // Covers the id with and without its suffix, the display name, changes of case, the full path, a
  // path in another directory and spaces around the name. All of them must lead to the one
  // installed entry.
  const char* forms[] = {"org.gnome.TextEditor",
                         "ORG.GNOME.TEXTEDITOR",
                         "Text Editor",
                         "text EDITOR",
                         "org.gnome.TextEditor.desktop",
                         "org.gnome.texteditor.DESKTOP",
                         kEditor,
                         "/home/user/.local/share/applications/org.gnome.TextEditor.desktop",
                         "  Text Editor "};
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    // Each round counts its launches and hides from zero; without this the lists would carry over
    // from one form to the next.
    h->host().clearEvents();
    onMain([form] {
      app::habit write;
      write.name = "Write";
      write.openSpecificApps = true;
      write.allowApps = std::vector<std::string>{form};
      // A habit is read from currentHabitPlaying under its own state, so this takes the habit's
      // way through the start call where the tests above take the activity's.
      app::currentState = app::CURRENTSTATE::_MORNING_HABIT_;
      app::currentHabitPlaying = write;
      EXPECT_TRUE(app::appdelegate()->startTimerActivitiesAllowedApp());
      app::currentAction = app::ACTION::_RUNNING_;
    });
    std::vector<std::string> launched;
    for (const auto& e : h->platformOperations("launchApplication")) launched.push_back(e["path"]);
    // With a single entry, the launch of the list and the repeat of its first application are both
    // the editor.
    EXPECT_EQ(launched, (std::vector<std::string>{kEditor, kEditor}));
    bringToFront(kEditor);
    // A full second lets the periodic check judge the editor too, not just the activation.
    h->advance(1.0);
    EXPECT_TRUE(hiddenPids().empty());
    // Hiding Gimp shows that the rule is in force; a form that matched everything would pass the
    // check before this one.
    bringToFront(kGimp);
    EXPECT_EQ(hiddenPids(), std::vector<int>{302});
    onMain([] { app::currentAction = app::ACTION::_FINISHED_; });
    // The habit's check stops itself at its next tick once the action is finished, so this second
    // keeps it from running into the next form.
    h->advance(1.0);
  }
}

}  // namespace
