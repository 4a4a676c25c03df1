// The application object on the simulated machine: start-up in both stages, the first screen, the
// scheduler's day and night, deactivation and password expiry, cover windows, termination.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/routine/ViewController.h"
#include "app/routine/mainWindowController.h"
#include "app/routine/timerViewcontroller.h"
#include "app/shared/controllers.h"
#include "app/shared/power_assertions.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "app/shared/time_of_day.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "platform/os/value.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;
using support::at;
using support::habitJson;

json daySettings() {
  return support::daySettings(json::array({habitJson("Water", 60)}), json::array({habitJson("Tidy", 60)}),
                              json::array({habitJson("Walk", 30)}));
}

class AppDelegateTest : public support::DayOfUseTest {
 protected:
  // A machine whose clock starts at `start` (local, UTC); the program is not started yet.
  void machine(const std::string& start, std::vector<ui::Rect> screens = {ui::Rect(0, 0, 1920, 1080)}) {
    support::HarnessOptions o;
    o.start = start;
    o.launch = false;
    o.screens = std::move(screens);
    h.reset();
    h = std::make_unique<support::Harness>(o);
  }
  // A later day of use: the first run is over and `settings` is the document.
  void usedBefore(const json& settings = daySettings()) { support::storeUsedBefore(*h, settings); }
  void set(const char* key, os::Value v) { h->defaults().set(key, std::move(v)); }
  void launch() { h->launch(); }
  size_t timers(const char* label) { return h->host().virtualExecutor().liveTimerCount(label); }
  int stdoutCount(const std::string& line) const {
    auto out = h->console();
    return static_cast<int>(std::count(out.begin(), out.end(), line));
  }
  std::optional<os::Date> storedDate(const char* key) { return h->defaults().date(key); }
  std::string statusTitle() { return app::appdelegate() ? app::appdelegate()->statusbutton->title() : "?"; }
};

// --- first stage -------------------------------------------------------------------------------

TEST_F(AppDelegateTest, TheResetShortcutIsControlCommandKWithTheModifiersHeldAtTheStart) {
  const std::pair<uint64_t, int64_t> cases[] = {
      {0, 0x1100},
      {ui::ModifierFlags::shift, 0x1300},
      {ui::ModifierFlags::option | ui::ModifierFlags::capsLock, 0x1900},
  };
  for (const auto& [held, mask] : cases) {
    SCOPED_TRACE(mask);
    machine("2024-03-04 10:00:00");
    h->host().setHeldModifierFlags(held);
    launch();
    auto registered = h->platformOperations("hotKeyRegister");
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0]["keyCode"], 40);
    EXPECT_EQ(registered[0]["modifiers"], mask);
    ASSERT_TRUE(app::appdelegate());
    EXPECT_TRUE(h->host().pressHotKey(40, static_cast<uint32_t>(mask)));
  }
}

TEST_F(AppDelegateTest, FirstStageRepairsTheFocusTypes) {
  auto entry = [](const char* name, const char* marker = nullptr) {
    os::Value::Dict d{{"name", os::Value::string(name)}, {"isOn", os::Value::boolean(true)}};
    if (marker) d[marker] = os::Value::boolean(true);
    return os::Value::dict(d);
  };
  struct Case {
    const char* what;
    std::optional<os::Value> stored;
    std::vector<std::string> names;
  };
  const std::string def = app::kDefaultFocusTypeName;
  std::vector<Case> cases = {
      {"nothing stored", std::nullopt, {"Meetings", def}},
      {"not a list of records", os::Value::array({os::Value::string("x")}), {"Meetings", def}},
      {"default in the middle, no meetings",
       os::Value::array({entry("A"), entry("Mine", "isDefault"), entry("B")}),
       {"A", "B", "Meetings", def}},
      {"default last with meetings",
       os::Value::array({entry("Calls", "isMeetings"), entry("A"), entry("X", "isDefault")}),
       {"Calls", "A", def}},
      {"two defaults: the later one moves",
       os::Value::array({entry("D1", "isDefault"), entry("D2", "isDefault"), entry("A")}),
       {"D1", "A", "Meetings", def}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine("2024-01-01 12:00:00");
    usedBefore();
    if (c.stored) set(app::kUserdefaultsArrFocusTypes, *c.stored);
    launch();
    auto stored = h->defaults().array(app::kUserdefaultsArrFocusTypes);
    ASSERT_TRUE(stored);
    std::vector<std::string> names;
    for (const os::Value& v : *stored) {
      names.push_back(*v.find("name")->asString());
      EXPECT_EQ(v.find("isOn")->asBool(), std::optional<bool>(false));
    }
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(app::arrFocusType.size(), c.names.size());
  }
}

TEST_F(AppDelegateTest, FirstStageWritesMissingOrMistypedPreferencesAndFreshBlockPage) {
  machine("2024-01-01 12:00:00");
  usedBefore();
  set(app::kUserdefaultsOfficeModeEnabled, os::Value::integer(1));
  set(app::kUserdefaultsReducedMotion, os::Value::boolean(true));
  set(app::kUserdefaultsPomodoroModeEnabled, os::Value::string("yes"));
  ASSERT_TRUE(h->writeFile(h->statisticsPath(), std::string(app::kStatisticsCsvHeader) + "\nrow\n"));
  ASSERT_TRUE(h->writeFile(h->appSupportFolder() + "/qvrl-focus.html", "old page"));
  launch();

  EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsOfficeModeEnabled), std::optional<bool>(false));
  EXPECT_FALSE(app::isOfficeModeEnabled);
  EXPECT_TRUE(app::kIsReducedMotion);
  EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsPromptToRememberHabit), std::optional<bool>(true));
  // Another kind under the Pomodoro key stays.
  EXPECT_EQ(h->defaults().string(app::kUserdefaultsPomodoroModeEnabled), std::optional<std::string>("yes"));
  EXPECT_TRUE(h->defaults().date(app::kUserdefaultsFirstRunDate));

  EXPECT_EQ(h->statisticsRows(), std::vector<std::string>{"row"});
  for (const char* file : {"qvrl-focus.html", "qvrl-focus.js", "qvrl-focus.css", "logo.png"}) {
    auto copy = h->host().files().contents(h->appSupportFolder() + "/" + file);
    auto bundled = h->host().files().contents(std::string(QUORVEL_RESOURCES_DIR) + "/block_page/" + file);
    ASSERT_TRUE(copy && bundled) << file;
    EXPECT_EQ(*copy, *bundled) << file;
  }
  EXPECT_EQ(app::blockWebUrlString.rfind("file://", 0), 0u);
  EXPECT_NE(app::blockWebUrlString.find("qvrl-focus.html"), std::string::npos);
}

TEST_F(AppDelegateTest, StatusButtonHasNoActionUntilTheTextsHaveArrived) {
  machine("2024-01-01 12:00:00");
  usedBefore();
  h->host().setHoldRequests(true);
  launch();
  ASSERT_TRUE(app::appdelegate());
  EXPECT_FALSE(app::appdelegate()->statusbutton->hasAction());
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
  EXPECT_EQ(timers(app::kSchedulerTimerLabel), 0u);

  ASSERT_EQ(h->host().pendingRequests().size(), 1u);
  h->host().answer(0, os::HttpResult{std::nullopt, std::string("offline")});
  h->advance(0);
  EXPECT_EQ(app::appdelegate()->statusbutton->actionName(), "togglePopover:");
  EXPECT_EQ(timers(app::kSchedulerTimerLabel), 1u);
  EXPECT_EQ(stdoutCount("response mila"), 1);
}

// --- first screen ------------------------------------------------------------------------------

TEST_F(AppDelegateTest, FirstLaunchShowsTheWelcomeAndStartsTheSchedulerOnlyAtItsUnlock) {
  machine("2024-01-01 12:00:00");
  set(app::kUserdefaultsSelectedJson, os::Value::string(daySettings().dump()));
  launch();
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_BREATHING_);
  EXPECT_TRUE(blockingWindowVisible());
  EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsFirstRun), std::optional<bool>(true));
  EXPECT_EQ(storedDate(app::kUserdefaultsLastHabitShowDate),
            std::optional<os::Date>(at("2024-01-01 12:00:00")));
  EXPECT_TRUE(app::isFirstRun);
  h->advance(60);
  EXPECT_EQ(timers(app::kSchedulerTimerLabel), 0u);

  onMain([] { app::mainViewControllerObj()->unlockMachine(); });
  EXPECT_FALSE(app::isFirstRun);
  EXPECT_FALSE(blockingWindowVisible());
  EXPECT_EQ(timers(app::kSchedulerTimerLabel), 1u);
  EXPECT_EQ(timers("breakTimer"), 1u);
  // The first tick finds today's routine shown.
  h->advance(10);
  EXPECT_EQ(count("Initiating morning habits."), 0);
  EXPECT_TRUE(app::isHabitAlreadyShowed);
}

TEST_F(AppDelegateTest, MorningRoutineReplacesTheShutOffScreenAtTheFirstTickAfterTheStart) {
  machine("2024-01-02 07:29:58");
  usedBefore();
  set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-01 07:31:00")));
  set(app::kUserdefaultsFocusSummaryShowedTillDate, os::Value::date(at("2024-01-02 07:30:00")));
  set(app::kUserdefaultsEveningHabitsShowedTillDate, os::Value::date(at("2024-01-02 07:30:00")));
  launch();
  // Before the start time it is still night.
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_SHUTOFFMAC_);
  EXPECT_TRUE(blockingWindowVisible());
  // The tick at 07:30:03 is the first at or after the start instant.
  h->advance(5);
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
  EXPECT_TRUE(blockingWindowVisible());
  EXPECT_EQ(storedDate(app::kUserdefaultsLastHabitShowDate),
            std::optional<os::Date>(at("2024-01-02 07:30:03")));
  EXPECT_EQ(count("Initiating morning habits."), 1);
  EXPECT_EQ(count("Showing morning habits."), 1);
  h->advance(60);
  EXPECT_EQ(count("Initiating morning habits."), 1);
}

TEST_F(AppDelegateTest, LaunchExactlyAtTheStartTimeShowsTheMorningRoutine) {
  machine("2024-01-02 07:30:00");
  usedBefore();
  set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-01 07:31:00")));
  set(app::kUserdefaultsShutdownAborted, os::Value::date(at("2024-01-02 07:30:00")));
  launch();
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
  EXPECT_EQ(app::currentAction, app::ACTION::_READY_);
  EXPECT_TRUE(blockingWindowVisible());
  EXPECT_FALSE(h->defaults().has(app::kUserdefaultsShutdownAborted));
  EXPECT_EQ(timers(app::kSchedulerTimerLabel), 1u);
}

TEST_F(AppDelegateTest, LaunchByDayWithTodaysRoutineDoneOnlyArmsTheBreakTimer) {
  struct Case {
    const char* what;
    const char* lastShown;
  };
  for (const Case& c : {Case{"shown this morning", "2024-01-02 07:35:00"},
                        Case{"later today: the clock was set back within the day", "2024-01-02 15:00:00"}}) {
    SCOPED_TRACE(c.what);
    machine("2024-01-02 11:00:00");
    usedBefore();
    set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at(c.lastShown)));
    launch();
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
    EXPECT_FALSE(blockingWindowVisible());
    EXPECT_TRUE(app::mainWindowControllerObj()->isWindowLoaded());
    EXPECT_EQ(timers("breakTimer"), 1u);
    EXPECT_EQ(count("Break Activity Timer reset Done."), 1);
    h->advance(30);
    EXPECT_EQ(count("Initiating morning habits."), 0);
  }
}

// A date on a later day proves nothing about today: the clock was set back, or another computer's
// clock runs ahead.
TEST_F(AppDelegateTest, LaunchByDayWithARoutineDateOnALaterDayShowsTheMorningRoutine) {
  struct Case {
    const char* what;
    const char* lastShown;
    const char* syncMorning;  // the sync file's morning date, when not empty
  };
  for (const Case& c : {Case{"stored here, tomorrow", "2024-01-03 07:35:00", ""},
                        Case{"stored here, years ahead", "2031-06-01 07:35:00", ""},
                        Case{"in the sync file, tomorrow", "2024-01-01 07:35:00", "2024-01-03 07:35:00"}}) {
    SCOPED_TRACE(c.what);
    machine("2024-01-02 11:00:00");
    usedBefore();
    set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at(c.lastShown)));
    if (*c.syncMorning) {
      std::string folder = h->host().folders().home + "/Sync";
      set(app::kUserdefaultsSelectedFolder, os::Value::string(folder));
      os::Value::Dict sync{{"lastMorningRoutine", os::Value::string(c.syncMorning)}};
      ASSERT_TRUE(h->writeFile(folder + "/timestamp.plist", os::plistToXml(os::Value::dict(sync))));
    }
    launch();
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
    EXPECT_TRUE(blockingWindowVisible());
    EXPECT_EQ(storedDate(app::kUserdefaultsLastHabitShowDate),
              std::optional<os::Date>(at("2024-01-02 11:00:00")));
  }
}

// The morning routine ends the night that leads into its day: a launch after the clock went back
// into that night, or to the evening before, shows no night screen and no second routine. The
// night after the routine's day still comes.
TEST_F(AppDelegateTest, LaunchAfterTheClockWentBackBeforeTodaysRoutine) {
  struct Case {
    const char* what;
    const char* start;
    bool night;
  };
  for (const Case& c : {Case{"back into the same night", "2024-01-02 05:00:00", false},
                        Case{"back to the evening before", "2024-01-01 22:30:00", false},
                        Case{"the night after the routine's day", "2024-01-02 22:30:00", true}}) {
    SCOPED_TRACE(c.what);
    machine(c.start);
    usedBefore();
    set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-02 09:00:00")));
    launch();
    EXPECT_EQ(app::currentState, c.night ? app::CURRENTSTATE::_FOCUS_SUMMARY_ : app::CURRENTSTATE::_NOTHING_);
    EXPECT_EQ(blockingWindowVisible(), c.night);
    if (!c.night) {
      ASSERT_TRUE(h->advanceTo("2024-01-02 07:31:00"));
      EXPECT_EQ(count("Initiating shut off process."), 0);
      EXPECT_EQ(count("Showing morning habits."), 0);
      EXPECT_FALSE(blockingWindowVisible());
    }
  }
}

TEST_F(AppDelegateTest, NoWorkingHoursShowNothingButTheSchedulerRuns) {
  json settings = daySettings();
  settings.erase("shutOffTime");
  machine("2024-01-02 11:00:00");
  usedBefore(settings);
  launch();
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
  EXPECT_EQ(timers("breakTimer"), 0u);
  EXPECT_EQ(timers(app::kSchedulerTimerLabel), 1u);
  h->advance(60);
  EXPECT_EQ(count("Initiating morning habits."), 0);
}

// --- the night ---------------------------------------------------------------------------------

TEST_F(AppDelegateTest, NightSequenceShowsSummaryEveningRoutineAndShutOffScreenOnceEach) {
  machine("2024-01-02 22:00:00");
  usedBefore();
  set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-02 07:30:00")));
  launch();
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_FOCUS_SUMMARY_);
  EXPECT_TRUE(blockingWindowVisible());
  EXPECT_FALSE(app::isHabitAlreadyShowed);
  EXPECT_EQ(storedDate(app::kUserdefaultsFocusSummaryShowedTillDate),
            std::optional<os::Date>(at("2024-01-03 07:30:00")));
  h->advance(5);
  EXPECT_EQ(count("current state is :- focus summary"), 1);

  ASSERT_TRUE(h->click("btnContinue"));
  EXPECT_EQ(count("Focus Summary already shown for today - skipping."), 1);
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_EVENING_HABIT_);
  EXPECT_EQ(storedDate(app::kUserdefaultsEveningHabitsShowedTillDate),
            std::optional<os::Date>(at("2024-01-03 07:30:00")));
  h->advance(5);
  EXPECT_EQ(count("current state is :- evening habits"), 1);

  // The evening routine is left: the next tick goes on to the shut-off screen.
  onMain([] { app::currentState = app::CURRENTSTATE::_NOTHING_; });
  h->advance(5);
  EXPECT_EQ(count("Evening habits already shown for today - skipping."), 1);
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_SHUTOFFMAC_);
  EXPECT_EQ(count("Showing Shut Off screen."), 1);
  h->advance(60);
  EXPECT_EQ(count("Initiating shut off process."), 5);
}

// With nothing to do in the morning, a night screen left up overnight would otherwise stay
// full-screen until the first break replaced it.
TEST_F(AppDelegateTest, StartInstantEndsWhateverNightScreenIsUp) {
  for (bool continued : {false, true}) {
    SCOPED_TRACE(continued ? "the evening list" : "the summary");
    machine("2024-01-02 22:00:00");
    usedBefore(support::daySettings(json::array(), json::array({habitJson("Tidy", 60)}),
                                    json::array({habitJson("Walk", 30)})));
    set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-02 07:30:00")));
    launch();
    ASSERT_EQ(app::currentState, app::CURRENTSTATE::_FOCUS_SUMMARY_);
    if (continued) {
      ASSERT_TRUE(h->click("btnContinue"));
      ASSERT_EQ(app::currentState, app::CURRENTSTATE::_EVENING_HABIT_);
    }
    ASSERT_TRUE(h->advanceTo("2024-01-03 07:29:55"));
    EXPECT_TRUE(blockingWindowVisible());
    ASSERT_TRUE(h->advanceTo("2024-01-03 07:30:05"));
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
    EXPECT_FALSE(blockingWindowVisible());
  }
}

TEST_F(AppDelegateTest, NightRelaunchSkipsWhatWasShownTonightWithItsLogLines) {
  machine("2024-01-02 22:00:00");
  usedBefore();
  launch();
  ASSERT_EQ(app::currentState, app::CURRENTSTATE::_FOCUS_SUMMARY_);
  onMain([] { app::appdelegate()->quitAndRestartApp(); });
  ASSERT_TRUE(h->completeRelaunch());
  EXPECT_EQ(count("Focus Summary already shown for today - skipping."), 1);
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_EVENING_HABIT_);
  onMain([] { app::appdelegate()->quitAndRestartApp(); });
  ASSERT_TRUE(h->completeRelaunch());
  EXPECT_EQ(count("Evening habits already shown for today - skipping."), 1);
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_SHUTOFFMAC_);
}

TEST_F(AppDelegateTest, EmergencyPostponement) {
  struct Case {
    const char* what;
    const char* postponedTill;
    bool removedAtLaunch;
  };
  for (const Case& c :
       {Case{"passed: removed, the sequence starts with the first tick", "2024-01-02 21:59:59", true},
        Case{"still ahead: the night stays unlocked", "2024-01-03 07:30:00", false},
        Case{"beyond the next start: stored while the clock ran ahead", "2024-01-04 07:30:00", true}}) {
    SCOPED_TRACE(c.what);
    machine("2024-01-02 22:00:00");
    usedBefore();
    set(app::kUserdefaultsShutdownAborted, os::Value::date(at(c.postponedTill)));
    launch();
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
    EXPECT_EQ(h->defaults().has(app::kUserdefaultsShutdownAborted), !c.removedAtLaunch);
    h->advance(5);
    EXPECT_EQ(app::currentState,
              c.removedAtLaunch ? app::CURRENTSTATE::_FOCUS_SUMMARY_ : app::CURRENTSTATE::_NOTHING_);
    h->advance(600);
    EXPECT_EQ(count("Initiating shut off process."), c.removedAtLaunch ? 121 : 0);
  }
}

// What the night's screens store is the next start instant; one beyond it holds nothing back.
TEST_F(AppDelegateTest, ShownTillDatesBeyondTheNextStartDoNotSkipTheNightsScreens) {
  struct Case {
    const char* what;
    const char* summaryTill;
    app::CURRENTSTATE shown;
  };
  for (const Case& c :
       {Case{"the next start instant", "2024-01-03 07:30:00", app::CURRENTSTATE::_EVENING_HABIT_},
        Case{"a day beyond it", "2024-01-04 07:30:00", app::CURRENTSTATE::_FOCUS_SUMMARY_},
        Case{"a year beyond it", "2025-01-03 07:30:00", app::CURRENTSTATE::_FOCUS_SUMMARY_}}) {
    SCOPED_TRACE(c.what);
    machine("2024-01-02 22:00:00");
    usedBefore();
    set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-02 07:30:00")));
    set(app::kUserdefaultsFocusSummaryShowedTillDate, os::Value::date(at(c.summaryTill)));
    set(app::kUserdefaultsEveningHabitsShowedTillDate, os::Value::date(at("2025-01-03 07:30:00")));
    launch();
    EXPECT_EQ(app::currentState, c.shown);
    if (c.shown == app::CURRENTSTATE::_FOCUS_SUMMARY_) {
      EXPECT_EQ(storedDate(app::kUserdefaultsFocusSummaryShowedTillDate),
                std::optional<os::Date>(at("2024-01-03 07:30:00")));
    } else {
      EXPECT_EQ(storedDate(app::kUserdefaultsEveningHabitsShowedTillDate),
                std::optional<os::Date>(at("2024-01-03 07:30:00")));
    }
  }
}

TEST_F(AppDelegateTest, EmergencyUnlockStoresTheNextStartInstant) {
  struct Case {
    const char* unlockedAt;
    const char* stored;
  };
  for (const Case& c : {Case{"2024-01-02 23:30:00", "2024-01-03 07:30:00"},
                        Case{"2024-01-03 02:00:00", "2024-01-03 07:30:00"}}) {
    SCOPED_TRACE(c.unlockedAt);
    machine(c.unlockedAt, {ui::Rect(0, 0, 1440, 900), ui::Rect(1440, 0, 1920, 1080)});
    usedBefore();
    set(app::kUserdefaultsFocusSummaryShowedTillDate, os::Value::date(at("2024-01-03 07:30:00")));
    set(app::kUserdefaultsEveningHabitsShowedTillDate, os::Value::date(at("2024-01-03 07:30:00")));
    launch();
    ASSERT_EQ(app::currentState, app::CURRENTSTATE::_SHUTOFFMAC_);
    ASSERT_EQ(app::arrWindows.size(), 1u);
    onMain([] { app::mainViewControllerObj()->emergencyStartDone(); });
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
    EXPECT_FALSE(blockingWindowVisible());
    EXPECT_TRUE(app::arrWindows.empty());
    EXPECT_EQ(storedDate(app::kUserdefaultsShutdownAborted), std::optional<os::Date>(at(c.stored)));
  }
}

TEST_F(AppDelegateTest, WindDownNoticeOnlyStrictlyInsideFiveMinutesBefore) {
  struct Case {
    const char* launchAt;  // ticks follow every 5 s
    size_t notices;
  };
  // 20:54:53 -> a tick at 20:54:58 (-302 s); 20:54:50 -> ticks at -305 s and -300 s exactly.
  for (const Case& c : {Case{"2024-01-02 20:54:53", 1}, Case{"2024-01-02 20:54:50", 0}}) {
    SCOPED_TRACE(c.launchAt);
    machine(c.launchAt);
    usedBefore();
    set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-02 07:30:00")));
    launch();
    h->advance(11);
    auto notes = h->notifications();
    ASSERT_EQ(notes.size(), c.notices);
    if (c.notices) {
      EXPECT_EQ(notes[0].title, app::kShutdownNotificationTitle);
      EXPECT_EQ(notes[0].body, "");
    }
  }
}

TEST_F(AppDelegateTest, MicrophoneInUseHoldsTheRoutineBackUntilItIsFree) {
  machine("2024-01-02 07:30:00");
  usedBefore();
  set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-01 07:30:00")));
  sim::Machine m = h->machine();
  m.microphoneInUse = true;
  h->setMachine(m);
  launch();
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
  EXPECT_EQ(count("Mic is in use, Morning Habits cancelled."), 1);
  EXPECT_EQ(statusTitle(), app::buttonStatusStateCallText);
  EXPECT_EQ(timers("breakTimer"), 1u);
  h->advance(10);
  EXPECT_EQ(count("Initiating morning habits."), 3);
  EXPECT_EQ(count("Mic is in use, Morning Habits cancelled."), 3);
  EXPECT_EQ(timers("breakTimer"), 1u);

  m.microphoneInUse = false;
  h->setMachine(m);
  h->advance(5);
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
  EXPECT_EQ(count("Mic is in use, Morning Habits cancelled."), 3);
  h->advance(30);
  EXPECT_EQ(count("Initiating morning habits."), 4);
}

TEST_F(AppDelegateTest, MorningWithNothingToShowEndsTheNightAndArmsTheBreaks) {
  struct Case {
    const char* what;
    bool emptyList;
  };
  for (const Case& c : {Case{"no morning habits", true}, Case{"done on another computer", false}}) {
    SCOPED_TRACE(c.what);
    json settings = daySettings();
    if (c.emptyList) settings["morningHabits"] = json::array();
    settings["eveningHabits"] = json::array();
    machine("2024-01-03 07:29:50", {ui::Rect(0, 0, 1440, 900), ui::Rect(1440, 0, 1920, 1080)});
    usedBefore(settings);
    set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-02 07:30:00")));
    set(app::kUserdefaultsFocusSummaryShowedTillDate, os::Value::date(at("2024-01-03 07:30:00")));
    if (!c.emptyList) {
      std::string folder = h->host().folders().home + "/Sync";
      set(app::kUserdefaultsSelectedFolder, os::Value::string(folder));
      os::Value::Dict sync{{"lastMorningRoutine", os::Value::string("2024-01-03 06:55:00")}};
      ASSERT_TRUE(h->writeFile(folder + "/timestamp.plist", os::plistToXml(os::Value::dict(sync))));
    }
    launch();
    ASSERT_EQ(app::currentState, app::CURRENTSTATE::_SHUTOFFMAC_);
    ASSERT_EQ(timers("breakTimer"), 0u);
    h->advance(15);  // ticks at 07:29:55, 07:30:00, 07:30:05
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
    EXPECT_FALSE(blockingWindowVisible());
    EXPECT_TRUE(app::arrWindows.empty());
    EXPECT_EQ(timers("breakTimer"), 1u);
    EXPECT_EQ(storedDate(app::kUserdefaultsLastHabitShowDate),
              std::optional<os::Date>(at("2024-01-03 07:30:00")));
    EXPECT_FALSE(h->defaults().has(app::kUserdefaultsShutdownAborted));
    h->advance(120);
    EXPECT_EQ(count("Initiating morning habits."), 1);
    EXPECT_TRUE(app::isHabitAlreadyShowed);
  }
}

TEST_F(AppDelegateTest, WorkingDayPastMidnightWorksEveryNight) {
  json settings = daySettings();
  settings["startTime"] = "09:00";
  settings["shutOffTime"] = "02:00";
  // Breaks would take the blocking window during the evening hours this test watches.
  settings["breakActivities"] = json::array();
  machine("2024-01-01 23:00:00");
  usedBefore(settings);
  set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-01 09:00:00")));
  launch();
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
  // After midnight, before the shut-off time: a new calendar day whose start lies ahead.
  ASSERT_TRUE(h->advanceTo("2024-01-02 00:30:00"));
  EXPECT_FALSE(app::isHabitAlreadyShowed);
  EXPECT_GT(stdoutCount("First Date is smaller then second date. all ok "), 0);
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);

  for (const char* night : {"2024-01-02", "2024-01-03"}) {
    SCOPED_TRACE(night);
    ASSERT_TRUE(h->advanceTo(std::string(night) + " 02:00:05"));
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_FOCUS_SUMMARY_);
    EXPECT_EQ(storedDate(app::kUserdefaultsFocusSummaryShowedTillDate),
              std::optional<os::Date>(at(std::string(night) + " 09:00:00")));
    onMain([] {
      app::currentState = app::CURRENTSTATE::_NOTHING_;
      app::appdelegate()->shutOffMac();
    });
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_EVENING_HABIT_);
    EXPECT_EQ(storedDate(app::kUserdefaultsEveningHabitsShowedTillDate),
              std::optional<os::Date>(at(std::string(night) + " 09:00:00")));
    onMain([] { app::mainViewControllerObj()->shutOffMac(); });
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_SHUTOFFMAC_);

    ASSERT_TRUE(h->advanceTo(std::string(night) + " 09:00:05"));
    EXPECT_EQ(count("Initiating morning habits."), std::string(night) == "2024-01-02" ? 1 : 2);
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
    // The routine is done; the day goes on past midnight.
    onMain([] {
      app::currentState = app::CURRENTSTATE::_NOTHING_;
      app::mainViewControllerObj()->unlockMachine();
    });
  }
}

TEST_F(AppDelegateTest, MorningStartStopsARunningActivityTimerFirst) {
  machine("2024-01-02 07:29:58");
  usedBefore();
  set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-01 07:31:00")));
  set(app::kUserdefaultsFocusSummaryShowedTillDate, os::Value::date(at("2024-01-02 07:30:00")));
  set(app::kUserdefaultsEveningHabitsShowedTillDate, os::Value::date(at("2024-01-02 07:30:00")));
  launch();
  os::TimerRef countDown;
  onMain([&] {
    // A break activity runs on the blocking window with its video and its display-sleep assertion.
    auto screen = app::timerViewcontrollerObj();
    (void)screen->view();
    countDown = os::Timer::make(1, true, [](os::Timer&) {});
    os::RunLoop::main().add(countDown, os::RunLoopMode::Common);
    screen->timer = countDown;
    screen->webView->setHidden(false);
    screen->webViewUrl = "https://www.example.com/videos/squats";
    app::currentState = app::CURRENTSTATE::_ACTIVITY_;
    app::currentAction = app::ACTION::_RUNNING_;
    app::createDisplaySleepAssertion();
  });
  ASSERT_TRUE(blockingWindowVisible());
  ASSERT_EQ(h->host().ownAssertionCount(), 1u);
  h->advance(5);
  EXPECT_FALSE(countDown->isValid());
  EXPECT_EQ(h->host().ownAssertionCount(), 0u);
  EXPECT_EQ(app::timerViewcontrollerObj()->webViewUrl, "about:blank");
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
}

TEST_F(AppDelegateTest, ShutOffTimeEndsARunningFocusBlockWithItsRow) {
  machine("2024-01-02 20:59:58");
  usedBefore();
  set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-02 07:30:00")));
  launch();
  onMain([] {
    app::arrFocusType.front()["isOn"] = os::Value::boolean(true);
    app::startFocusModeTime = at("2024-01-02 20:30:00");
    app::isFocusTimeType = app::FocusModeTimeType::_END_TIME_;
  });
  ASSERT_TRUE(app::isFocusModeOn());
  h->advance(5);
  EXPECT_FALSE(app::isFocusModeOn());
  EXPECT_EQ(app::isFocusTimeType, app::FocusModeTimeType::_NONE_);
  EXPECT_EQ(count("focus mode finished"), 1);
  auto rows = h->statisticsRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "focus block,2024-01-02 21:00:03,Meetings,1803,,,2024-01-02 20:30:00,,,,");
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_FOCUS_SUMMARY_);
}

// --- deactivation and password expiry ----------------------------------------------------------

TEST_F(AppDelegateTest, DisabledWithADeadlineTenSecondsAheadReactivatesAndRelaunches) {
  machine("2024-01-02 11:00:00");
  usedBefore();
  set(app::kUserdefaultsIsAppEnabled, os::Value::boolean(false));
  set(app::kUserdefaults4HourReActivateTime, os::Value::date(at("2024-01-02 11:00:10")));
  set(app::kUserdefaultsShowPomodoroView, os::Value::integer(7));
  launch();
  EXPECT_FALSE(app::isAppEnable);
  EXPECT_EQ(statusTitle(), app::buttonStatusStateOffText);
  EXPECT_EQ(count("App started in Deactivated state"), 1);
  // The pending offer is consumed while deactivated too.
  EXPECT_FALSE(h->defaults().has(app::kUserdefaultsShowPomodoroView));
  EXPECT_EQ(count("Initiating Auto Pomodoro Mode View."), 1);
  EXPECT_EQ(timers(app::kReactivateTimerLabel), 1u);
  EXPECT_EQ(timers(app::kSchedulerTimerLabel), 0u);
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);

  // The checks at 11:00:05 and 11:00:10; the second reaches the deadline.
  h->advance(9);
  EXPECT_TRUE(h->isRunning());
  h->advance(1);
  EXPECT_FALSE(h->isRunning());
  EXPECT_EQ(count("App Reactivated after 4 hours"), 1);
  EXPECT_EQ(h->platformOperations("relaunch").size(), 1u);
  ASSERT_TRUE(h->completeRelaunch());
  EXPECT_TRUE(app::isAppEnable);
  EXPECT_FALSE(h->defaults().has(app::kUserdefaults4HourReActivateTime));
  EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsIsAppEnabled), std::optional<bool>(true));
  EXPECT_EQ(timers(app::kReactivateTimerLabel), 0u);
  EXPECT_EQ(timers(app::kSchedulerTimerLabel), 1u);
}

TEST_F(AppDelegateTest, DisabledAtNightStillLocksButNoMorningRoutineStarts) {
  machine("2024-01-02 22:00:00");
  usedBefore();
  set(app::kUserdefaultsIsAppEnabled, os::Value::boolean(false));
  set(app::kUserdefaults4HourReActivateTime, os::Value::date(at("2024-01-03 12:00:00")));
  launch();
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
  h->advance(5);
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_FOCUS_SUMMARY_);
  onMain([] { app::mainViewControllerObj()->shutOffMac(); });
  ASSERT_TRUE(h->advanceTo("2024-01-03 08:00:00"));
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_SHUTOFFMAC_);
  EXPECT_EQ(count("Initiating morning habits."), 0);
}

TEST_F(AppDelegateTest, ReactivationDeadlineAtLaunch) {
  struct Case {
    const char* what;
    std::optional<os::Value> enabled;
    const char* deadline;
    bool relaunched;
  };
  for (const Case& c :
       {Case{"disabled, passed while off", os::Value::boolean(false), "2024-01-02 10:00:00", true},
        Case{"disabled, exactly now", os::Value::boolean(false), "2024-01-02 11:00:00", true},
        Case{"enabled, passed: a kill came between the emergency's two writes", os::Value::boolean(true),
             "2024-01-01 11:30:00", true},
        Case{"enabled with a deadline ahead", os::Value::boolean(true), "2024-01-02 11:00:20", false}}) {
    SCOPED_TRACE(c.what);
    machine("2024-01-02 11:00:00");
    usedBefore();
    set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-01 07:30:00")));
    set(app::kUserdefaultsIsAppEnabled, *c.enabled);
    set(app::kUserdefaults4HourReActivateTime, os::Value::date(at(c.deadline)));
    set(app::kUserdefaultsShowPomodoroView, os::Value::boolean(true));
    launch();
    EXPECT_EQ(!h->isRunning(), c.relaunched);
    if (c.relaunched) {
      EXPECT_EQ(count("App Reactivated after 4 hours"), 1);
      EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsIsAppEnabled), std::optional<bool>(true));
      // Settled before anything is shown or consumed: the next process starts the day.
      EXPECT_EQ(count("App started in Deactivated state"), 0);
      EXPECT_EQ(count("Showing morning habits."), 0);
      EXPECT_EQ(storedDate(app::kUserdefaultsLastHabitShowDate),
                std::optional<os::Date>(at("2024-01-01 07:30:00")));
      EXPECT_TRUE(h->defaults().has(app::kUserdefaultsShowPomodoroView));
      ASSERT_TRUE(h->completeRelaunch());
      EXPECT_TRUE(app::isAppEnable);
      EXPECT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
      EXPECT_FALSE(h->defaults().has(app::kUserdefaultsShowPomodoroView));
    } else {
      // Both timers run the tick; reaching the deadline relaunches the enabled application.
      EXPECT_EQ(timers(app::kReactivateTimerLabel), 1u);
      EXPECT_EQ(timers(app::kSchedulerTimerLabel), 1u);
      h->advance(20);
      EXPECT_FALSE(h->isRunning());
      EXPECT_EQ(count("App Reactivated after 4 hours"), 1);
    }
  }
}

TEST_F(AppDelegateTest, EnabledFlagThatIsNoBooleanCountsAsAbsent) {
  machine("2024-01-02 07:30:00");
  usedBefore();
  set(app::kUserdefaultsIsAppEnabled, os::Value::integer(1));
  launch();
  EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsIsAppEnabled), std::optional<bool>(true));
  EXPECT_TRUE(app::isAppEnable);
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
  EXPECT_EQ(timers(app::kSchedulerTimerLabel), 1u);
}

TEST_F(AppDelegateTest, ReactivateFromTheMenuStopsTheCheckAndRelaunches) {
  machine("2024-01-02 11:00:00");
  usedBefore();
  set(app::kUserdefaultsIsAppEnabled, os::Value::boolean(false));
  set(app::kUserdefaults4HourReActivateTime, os::Value::date(at("2024-01-02 15:00:00")));
  launch();
  os::TimerRef check = app::appdelegate()->timerCheckReactivateTime;
  ASSERT_TRUE(check);
  onMain([] { app::appdelegate()->menuItem_Reactivate(); });
  EXPECT_FALSE(check->isValid());
  EXPECT_EQ(count("App Reactivated by user from top menu"), 1);
  EXPECT_FALSE(h->defaults().has(app::kUserdefaults4HourReActivateTime));
  ASSERT_TRUE(h->completeRelaunch());
  EXPECT_TRUE(app::isAppEnable);
}

TEST_F(AppDelegateTest, PasswordExpiry) {
  struct Case {
    const char* what;
    const char* deadline;
    bool removedAtLaunch;
  };
  for (const Case& c : {Case{"reached while running", "2024-01-02 11:00:07", false},
                        Case{"passed while off", "2024-01-02 10:00:00", true}}) {
    SCOPED_TRACE(c.what);
    machine("2024-01-02 11:00:00");
    usedBefore();
    set(app::kUserdefaultsAppPassword, os::Value::string("record"));
    set(app::kUserdefaults24HoursClearPasswordTime, os::Value::date(at(c.deadline)));
    launch();
    EXPECT_EQ(h->defaults().has(app::kUserdefaultsAppPassword), !c.removedAtLaunch);
    EXPECT_EQ(timers(app::kClearPasswordTimerLabel), c.removedAtLaunch ? 0u : 1u);
    if (!c.removedAtLaunch) {
      h->advance(5);
      EXPECT_TRUE(h->defaults().has(app::kUserdefaultsAppPassword));
      h->advance(5);
    }
    EXPECT_FALSE(h->defaults().has(app::kUserdefaultsAppPassword));
    EXPECT_FALSE(h->defaults().has(app::kUserdefaults24HoursClearPasswordTime));
    EXPECT_EQ(count("password is cleard after 24 hours"), 1);
    EXPECT_EQ(timers(app::kClearPasswordTimerLabel), 0u);
    EXPECT_TRUE(h->isRunning());
    EXPECT_TRUE(h->platformOperations("relaunch").empty());
  }
}

// --- cover windows -----------------------------------------------------------------------------

TEST_F(AppDelegateTest, CoverWindowsFillEveryOtherScreenAndFollowAHotPlug) {
  const ui::Rect first(0, 0, 1440, 900), second(1440, 0, 2560, 1440), third(-1920, 0, 1920, 1080);
  machine("2024-01-02 07:30:00", {first, second});
  usedBefore();
  launch();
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
  EXPECT_EQ(app::arrWindows[0], cover);

  sim::Machine m = h->machine();
  m.screens.push_back(ui::Screen{7, third});
  h->setMachine(m);
  ASSERT_EQ(app::arrWindows.size(), 2u);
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

// --- termination -------------------------------------------------------------------------------

TEST_F(AppDelegateTest, TerminationIsRefusedFromOutsideAndAcceptedFromTheQuitPath) {
  machine("2024-01-02 11:00:00");
  usedBefore();
  launch();
  EXPECT_FALSE(h->terminate());
  EXPECT_TRUE(h->isRunning());
  EXPECT_FALSE(app::appdelegate()->terminateFromSelf);

  onMain([] { app::appdelegate()->menuItem_Quit(); });
  EXPECT_FALSE(h->isRunning());
  EXPECT_EQ(count("App quit clicked by user"), 1);
  EXPECT_EQ(count("Application Will Terminate"), 1);
  auto unloads = h->platformOperations("launchAgentUnload");
  ASSERT_EQ(unloads.size(), 1u);
  EXPECT_EQ(unloads[0].value("path", std::string()),
            h->host().folders().launchAgents + "/app.quorvel.Quorvel.plist");
  EXPECT_EQ(unloads[0].value("persistent", false), true);
  EXPECT_TRUE(h->platformOperations("relaunch").empty());
  EXPECT_EQ(stdoutCount("applicationShouldTerminate"), 2);
}

TEST_F(AppDelegateTest, TerminationStopsEveryTimerSoNoWorkerThreadOutlivesIt) {
  machine("2024-01-02 11:00:00");
  usedBefore();
  set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-02 07:30:00")));
  set(app::kUserdefaults4HourReActivateTime, os::Value::date(at("2024-01-02 15:00:00")));
  set(app::kUserdefaults24HoursClearPasswordTime, os::Value::date(at("2024-01-02 15:00:00")));
  launch();
  ASSERT_EQ(h->host().virtualExecutor().workerCount(), 4u);
  onMain([] { app::appdelegate()->applicationWillTerminate(); });
  EXPECT_EQ(h->host().virtualExecutor().workerCount(), 0u);
}

TEST_F(AppDelegateTest, UpdaterRelaunchIsLetThroughOnce) {
  machine("2024-01-02 11:00:00");
  usedBefore();
  launch();
  onMain([] { app::appdelegate()->updaterWillRelaunchApplication(); });
  EXPECT_EQ(count("updater Will Relaunch Application"), 1);
  EXPECT_TRUE(h->terminate());
}

TEST_F(AppDelegateTest, RelaunchStartsAFreshProgramOverTheSameDefaults) {
  machine("2024-01-02 11:00:00");
  usedBefore();
  set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-02 07:30:00")));
  launch();
  onMain([] {
    app::currentHabitIndex = 3;
    app::appdelegate()->quitAndRestartApp();
  });
  EXPECT_FALSE(h->isRunning());
  EXPECT_EQ(h->platformOperations("relaunch").size(), 1u);
  ASSERT_TRUE(h->completeRelaunch());
  EXPECT_EQ(h->instance(), 2);
  EXPECT_EQ(app::currentHabitIndex, -1);
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
  EXPECT_FALSE(app::isFirstRun);
  EXPECT_EQ(timers(app::kSchedulerTimerLabel), 1u);
  EXPECT_EQ(timers("breakTimer"), 1u);
  EXPECT_EQ(count("downloading config file"), 2);
}

// --- next start instant ------------------------------------------------------------------------

TEST_F(AppDelegateTest, NextStartInstantIsTheFirstOneStrictlyAfterNow) {
  machine("2024-01-02 11:00:00");
  usedBefore();
  launch();
  onMain([] {
    EXPECT_EQ(app::nextStartInstantAfter(at("2024-01-02 07:29:59")),
              std::optional<os::Date>(at("2024-01-02 07:30:00")));
    EXPECT_EQ(app::nextStartInstantAfter(at("2024-01-02 07:30:00")),
              std::optional<os::Date>(at("2024-01-03 07:30:00")));
    EXPECT_EQ(app::nextStartInstantAfter(at("2024-01-02 23:59:59")),
              std::optional<os::Date>(at("2024-01-03 07:30:00")));
  });
}

}  // namespace
