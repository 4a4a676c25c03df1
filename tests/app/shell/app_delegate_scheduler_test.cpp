// The application object's scheduler: the first screen, the day and the night, the next start
// instant.
#include <functional>

#include "app/focus/enforcement.h"
#include "app/shared/sync_file.h"
#include "platform/os/plist.h"
#include "platform/ui/event.h"
#include "tests/app/shell/app_delegate_fixture.h"

namespace {

using app_delegate_test::AppDelegateTest;
using app_delegate_test::daySettings;
using nlohmann::json;
using support::at;
using support::habitJson;

constexpr uint64_t kStopChord =
    ui::ModifierFlags::control | ui::ModifierFlags::shift | ui::ModifierFlags::command;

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

// The morning routine is done when it is finished or left by a guarded way out, not when its list
// was shown: whatever ends the program before that brings it back.
TEST_F(AppDelegateTest, AMorningRoutineComesBackAfterARestartUntilItIsDone) {
  json inEditor = habitJson("Write", 300);
  inEditor["openSpecificApps"] = true;
  inEditor["allowApps"] = json::array({"org.gnome.TextEditor"});
  const json inTheUsersApplications = support::daySettings(
      json::array({inEditor}), json::array({habitJson("Tidy", 60)}), json::array({habitJson("Walk", 30)}));
  struct Case {
    const char* what;
    json settings;
    // From the routine's list, its start at hand, to the restart and the next instance's start.
    std::function<void()> meanwhile;
    bool comesBack;
  };
  const Case cases[] = {
      {"a reboot on the list", daySettings(),
       [&] {
         h->host().reboot(60);
         h->host().runUntilIdle();
       },
       true},
      {"ended at once during a habit, as a log-out or a crash ends it", daySettings(),
       [&] {
         ASSERT_TRUE(h->click("btnStartFirstHabit"));
         h->advance(20);
         h->host().reboot(5);
         h->host().runUntilIdle();
       },
       true},
      {"a relaunch during a habit in the user's own applications", inTheUsersApplications,
       [&] {
         ASSERT_TRUE(h->click("btnStartFirstHabit"));
         h->advance(20);
         ASSERT_FALSE(blockingWindowVisible());
         onMain([] { app::appdelegate()->quitAndRestartApp(); });
         ASSERT_TRUE(h->completeRelaunch());
       },
       true},
      {"a reboot on the list after another computer recorded the routine", daySettings(),
       [&] {
         os::Value::Dict sync{{"lastMorningRoutine", os::Value::string("2024-01-02 07:40:20")}};
         ASSERT_TRUE(h->writeFile(h->host().folders().home + "/Sync/timestamp.plist",
                                  os::plistToXml(os::Value::dict(sync))));
         h->host().reboot(60);
         h->host().runUntilIdle();
       },
       false},
      {"finished, then a reboot", daySettings(),
       [&] {
         ASSERT_TRUE(h->click("btnStartFirstHabit"));
         h->advance(60);
         ASSERT_TRUE(h->click("btnMain"));
         h->advance(5);
         h->host().reboot(60);
         h->host().runUntilIdle();
       },
       false},
      {"left for the shortened routine, which relaunches", daySettings(),
       [&] {
         ASSERT_TRUE(h->click("btnAbort"));
         h->advance(10);
         ASSERT_TRUE(h->choose("popUpBtnReasons", "My habits are too hard - I can't handle them"));
         ASSERT_TRUE(h->click("btnStartSmall_boxHabit"));
         ASSERT_TRUE(h->type("textViewFeedback", "Too long"));
         ASSERT_TRUE(h->click("btnMain"));
         ASSERT_TRUE(h->completeRelaunch());
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(routineDueWithASyncFolderAndAnEditor("2024-01-02 07:40:00", c.settings));
    launch();
    ASSERT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
    h->advance(30);
    c.meanwhile();
    ASSERT_TRUE(h->isRunning());
    h->advance(10);
    EXPECT_EQ(count("Showing morning habits."), c.comesBack ? 2 : 1);
    EXPECT_EQ(app::currentState == app::CURRENTSTATE::_MORNING_HABIT_, c.comesBack);
    EXPECT_EQ(blockingWindowVisible(), c.comesBack);
    std::optional<os::Date> synced;
    onMain([&] { synced = app::getMorningRoutineDate(); });
    EXPECT_TRUE(synced.has_value());
    // A day's later ticks keep to it.
    h->advance(600);
    EXPECT_EQ(count("Showing morning habits."), c.comesBack ? 2 : 1);
  }
}

TEST_F(AppDelegateTest, LaunchByDayWithTodaysRoutineDoneOnlyArmsTheBreakTimer) {
  struct Case {
    const char* what;
    const char* lastShown;
  };
  for (const Case& c :
       {Case{"shown this morning", "2024-01-02 07:35:00"},
        Case{"later today: the clock was set back within the day", "2024-01-02 15:00:00"},
        Case{"the next morning: the clock was set back across midnight", "2024-01-03 07:35:00"}}) {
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

// A date beyond the next working day's morning proves nothing about today: it was stored under a
// clock that ran ahead. Nor does one of the sync file on a later day: another computer's clock.
TEST_F(AppDelegateTest, LaunchByDayWithARoutineDateOnALaterDayShowsTheMorningRoutine) {
  struct Case {
    const char* what;
    const char* lastShown;
    const char* syncMorning;  // the sync file's morning date, when not empty
  };
  for (const Case& c : {Case{"stored here, years ahead", "2031-06-01 07:35:00", ""},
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

// The night of a day whose morning routine was done, then the clock set back into that evening:
// the night's screens and counts stay, nothing of the morning comes back.
TEST_F(AppDelegateTest, AClockSetBackFromTheNightIntoTheSameEveningBringsNoMorning) {
  struct Case {
    const char* what;
    // From the summary at 21:00:10 to the screen the clock goes back on.
    std::function<void()> toTheScreen;
    app::CURRENTSTATE shows;  // two minutes after the clock went back
    const char* lastRow;      // the statistics' last row then
  };
  const char* morningRow = "morning routine,2024-01-02 20:56:30,Water,60,,,2024-01-02 20:55:30,,,,";
  const Case cases[] = {
      {"the summary", [] {}, app::CURRENTSTATE::_FOCUS_SUMMARY_, morningRow},
      {"the shut-off screen",
       [&] {
         ASSERT_TRUE(h->click("btnContinue"));
         h->advance(30);
         ASSERT_TRUE(h->click("btnStartFirstHabit"));
         h->advance(60);
         ASSERT_EQ(app::currentState, app::CURRENTSTATE::_SHUTOFFMAC_);
       },
       app::CURRENTSTATE::_SHUTOFFMAC_,
       "evening routine,2024-01-02 21:01:40,Tidy,60,,,2024-01-02 21:00:40,,,,"},
      {"an evening habit counting",
       [&] {
         ASSERT_TRUE(h->click("btnContinue"));
         h->advance(30);
         ASSERT_TRUE(h->click("btnStartFirstHabit"));
         h->advance(10);
       },
       app::CURRENTSTATE::_SHUTOFFMAC_,
       "evening routine,2024-01-02 20:00:50,Tidy,60,,,2024-01-02 21:00:40,,,,"},
      {"the evening list a reboot brought back",
       [&] {
         h->host().reboot(60);
         h->host().runUntilIdle();
         ASSERT_EQ(app::currentState, app::CURRENTSTATE::_EVENING_HABIT_);
       },
       app::CURRENTSTATE::_EVENING_HABIT_, morningRow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine("2024-01-02 20:55:00");
    usedBefore();
    set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-01 07:31:00")));
    launch();
    h->advance(30);
    ASSERT_TRUE(h->click("btnStartFirstHabit"));
    h->advance(60);
    ASSERT_TRUE(h->click("btnMain"));
    ASSERT_TRUE(h->advanceTo("2024-01-02 21:00:10"));
    ASSERT_EQ(app::currentState, app::CURRENTSTATE::_FOCUS_SUMMARY_);
    c.toTheScreen();

    h->host().setWallClock(at("2024-01-02 20:00:00"));
    h->advance(120);
    EXPECT_EQ(count("Initiating morning habits."), 1);
    EXPECT_EQ(count("Showing morning habits."), 1);
    EXPECT_EQ(app::currentState, c.shows);
    EXPECT_TRUE(blockingWindowVisible());
    ASSERT_FALSE(h->statisticsRows().empty());
    EXPECT_EQ(h->statisticsRows().back(), c.lastRow);
  }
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

// The day's wall times (the shut-off, the start time) are the wall clock's: the first tick after a
// wake or a moved clock finds where the day stands, as every 5-second tick does; a wind-down
// notice whose window passed asleep is not given late.
TEST_F(AppDelegateTest, TheDaysWallTimesComeAtTheFirstTickAfterASleepOrAMovedClock) {
  struct Case {
    const char* what;
    const char* launchAt;
    const char* routineShownAt;
    std::function<void(support::Harness&)> change;
    app::CURRENTSTATE then;
  };
  const Case cases[] = {
      {"asleep across the shut-off", "2024-01-02 20:50:00", "2024-01-02 07:30:00",
       [](support::Harness& m) { m.host().sleep(3600); }, app::CURRENTSTATE::_FOCUS_SUMMARY_},
      {"the clock set past the shut-off", "2024-01-02 20:50:00", "2024-01-02 07:30:00",
       [](support::Harness& m) { m.host().setWallClock(at("2024-01-02 21:10:00")); },
       app::CURRENTSTATE::_FOCUS_SUMMARY_},
      {"asleep across the start time", "2024-01-02 06:00:00", "2024-01-01 07:30:00",
       [](support::Harness& m) { m.host().sleep(2 * 3600); }, app::CURRENTSTATE::_MORNING_HABIT_},
      {"the clock set past the start time", "2024-01-02 06:00:00", "2024-01-01 07:30:00",
       [](support::Harness& m) { m.host().setWallClock(at("2024-01-02 07:45:00")); },
       app::CURRENTSTATE::_MORNING_HABIT_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine(c.launchAt);
    usedBefore();
    set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at(c.routineShownAt)));
    launch();
    h->advance(1);
    const app::CURRENTSTATE before = app::currentState;
    c.change(*h);
    h->advance(5);
    EXPECT_NE(before, c.then);
    EXPECT_EQ(app::currentState, c.then);
    EXPECT_TRUE(h->notifications().empty()) << "no wind-down notice given late";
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

// A day of use with the sync folder chosen, where another computer writes its morning into the
// sync file as this one's clock reads `writtenAt`: its clock reads later (it is in a zone ahead, or
// runs fast), so the time it wrote lies ahead of this computer's now. Only this computer's own
// record says its clock went back: the night comes and stays until the start, and the morning
// counts as done on the other computer.
TEST_F(AppDelegateTest, ASyncFileFromAComputerWhoseClockReadsLaterLeavesTheNight) {
  struct Case {
    const char* what;
    const char* writtenAt;
    const char* syncMorning;
  };
  for (const Case& c :
       {Case{"its morning during this evening, 14 hours ahead", "2024-01-02 17:30:00", "2024-01-03 07:30:00"},
        Case{"its morning in this night, an hour ahead", "2024-01-03 06:40:00", "2024-01-03 07:40:00"}}) {
    SCOPED_TRACE(c.what);
    json settings = daySettings();
    settings["eveningHabits"] = json::array();
    machine("2024-01-02 07:29:30");
    usedBefore(settings);
    set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-01 07:31:00")));
    const std::string folder = h->host().folders().home + "/Sync";
    set(app::kUserdefaultsSelectedFolder, os::Value::string(folder));
    ASSERT_TRUE(h->writeFile(folder + "/.keep", ""));
    launch();
    // This morning's routine, done here.
    ASSERT_TRUE(h->advanceTo("2024-01-02 07:30:40"));
    ASSERT_TRUE(h->click("btnStartFirstHabit"));
    h->advance(60);
    ASSERT_TRUE(h->click("btnMain"));
    h->advance(3);
    ASSERT_FALSE(blockingWindowVisible());

    const auto otherComputerWrites = [&] {
      os::Value::Dict sync{{"lastMorningRoutine", os::Value::string(c.syncMorning)}};
      ASSERT_TRUE(h->writeFile(folder + "/timestamp.plist", os::plistToXml(os::Value::dict(sync))));
    };
    const bool inTheEvening = std::string(c.writtenAt) < "2024-01-02 21:00:00";
    if (inTheEvening) {
      ASSERT_TRUE(h->advanceTo(c.writtenAt));
      otherComputerWrites();
    }
    ASSERT_TRUE(h->advanceTo("2024-01-02 21:00:05"));
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_FOCUS_SUMMARY_);
    ASSERT_TRUE(h->click("btnContinue"));
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_SHUTOFFMAC_);
    if (!inTheEvening) {
      ASSERT_TRUE(h->advanceTo(c.writtenAt));
      otherComputerWrites();
    }
    ASSERT_TRUE(h->advanceTo("2024-01-03 07:29:55"));
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_SHUTOFFMAC_);
    EXPECT_TRUE(blockingWindowVisible());
    EXPECT_EQ(count("Clock set back after the morning routine: night screen closed."), 0);
    EXPECT_EQ(count("not working hours, Break Activities cancelled."), 0);

    // The start ends the night; the routine was started today on the other computer.
    ASSERT_TRUE(h->advanceTo("2024-01-03 07:30:05"));
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
    EXPECT_FALSE(blockingWindowVisible());
    EXPECT_EQ(count("Showing morning habits."), 1);
    EXPECT_EQ(timers("breakTimer"), 1u);
  }
}

// The forms a time is read in, and a time that still cannot be read: it takes away only the roads
// that need it (the morning routine its start time, the night both), never the rest of the day.
TEST_F(AppDelegateTest, AWorkingTimeThatCannotBeReadLeavesTheDaysOtherRoads) {
  struct Case {
    const char* what;
    const char* start;
    const char* shutOff;
    bool morning;  // the morning routine shows by 07:30:05
    bool night;    // the night comes at 21:00
  };
  for (const Case& c : {Case{"an hour and a colon is that hour", "7:", "21:00", true, true},
                        Case{"a start time in words", "seven", "21:00", false, false},
                        Case{"a shut-off time past the clock", "07:30", "25:00", true, false}}) {
    SCOPED_TRACE(c.what);
    json settings = daySettings();
    settings["startTime"] = c.start;
    settings["shutOffTime"] = c.shutOff;
    machine("2024-01-02 07:05:00");
    usedBefore(settings);
    set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-01 07:31:00")));
    launch();
    ASSERT_TRUE(h->advanceTo("2024-01-02 07:30:05"));
    EXPECT_EQ(app::currentState == app::CURRENTSTATE::_MORNING_HABIT_, c.morning);
    // Without a morning routine to arm them, the breaks are armed at the launch.
    if (!c.morning) {
      EXPECT_EQ(timers("breakTimer"), 1u);
      ASSERT_TRUE(h->advanceTo("2024-01-02 07:55:05"));
      EXPECT_EQ(app::currentState, app::CURRENTSTATE::_ACTIVITY_);
    }
    ASSERT_TRUE(h->advanceTo("2024-01-02 21:00:05"));
    EXPECT_EQ(count("Initiating shut off process.") > 0, c.night);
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
  onMain([&] {
    // A break activity runs on the blocking window with its video and its display-sleep assertion.
    auto screen = app::timerViewcontrollerObj();
    app::breakActivity squats;
    squats.name = "Squats";
    squats.durationSeconds = 60;
    screen->startTimerActivity(60, "Squats", "https://www.example.com/videos/squats", std::nullopt, squats,
                               false);
    app::currentState = app::CURRENTSTATE::_ACTIVITY_;
    app::currentAction = app::ACTION::_RUNNING_;
  });
  ASSERT_TRUE(blockingWindowVisible());
  ASSERT_EQ(h->host().ownAssertionCount(), 1u);
  ASSERT_EQ(timers("activityTick"), 1u);
  ASSERT_FALSE(app::timerViewcontrollerObj()->webView->isHidden());
  h->advance(5);
  EXPECT_EQ(timers("activityTick"), 0u);
  EXPECT_FALSE(app::timerViewcontrollerObj()->isCounting());
  EXPECT_EQ(h->host().ownAssertionCount(), 0u);
  EXPECT_EQ(app::timerViewcontrollerObj()->webViewUrl, "about:blank");
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
}

TEST_F(AppDelegateTest, ShutOffTimeEndsARunningFocusBlockWithItsRow) {
  machine("2024-01-02 20:59:58");
  usedBefore();
  set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-02 07:30:00")));
  launch();
  // An hour's block, started just before the shut-off.
  onMain([] { app::focusBlock().start(0, 60, "", app::FocusStartPath::startScreen); });
  ASSERT_TRUE(app::isFocusModeOn());
  h->advance(5);
  EXPECT_FALSE(app::isFocusModeOn());
  EXPECT_EQ(app::focusBlock().state().isFocusTimeType, app::FocusModeTimeType::_NONE_);
  EXPECT_EQ(count("focus mode finished"), 1);
  auto rows = h->statisticsRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "focus block,2024-01-02 21:00:03,Meetings,5,,,2024-01-02 20:59:58,,,,");
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_FOCUS_SUMMARY_);
}

// A count in the user's own applications (the blocking window hidden) still running at the
// shut-off: the night's stop ends it as it ends one on the blocking window, and the evening list
// that follows stays the evening's: the stopped count writes no row and finishes no evening
// habit, and the evening's own habit runs and writes its own row.
TEST_F(AppDelegateTest, TheNightEndsACountInTheUsersApplications) {
  json inEditor = habitJson("Write", 300);
  inEditor["openSpecificApps"] = true;
  inEditor["allowApps"] = json::array({"org.gnome.TextEditor"});
  const json evening = json::array({habitJson("Tidy desk", 40)});
  struct Case {
    const char* what;
    const char* launchAt;
    json settings;
    // From the launch to the count in the user's applications, as a person clicks.
    std::function<void()> toTheCount;
  };
  json habitDay =
      support::daySettings(json::array({inEditor}), evening, json::array({habitJson("Walk", 30)}));
  json breakDay =
      support::daySettings(json::array({habitJson("Water", 10)}), evening, json::array({inEditor}));
  breakDay["breakAfterMinutes"] = 2;
  const Case cases[] = {
      {"a morning habit", "2024-01-02 20:58:00", habitDay,
       [&] {
         h->advance(30);
         h->click("btnStartFirstHabit");
       }},
      {"a break activity", "2024-01-02 20:56:00", breakDay,
       [&] {
         h->advance(30);
         h->click("btnStartFirstHabit");
         h->advance(10);
         h->click("btnMain");
         // The farewell, then the two minutes to the break.
         h->advance(3 + 120);
         ASSERT_EQ(app::currentState, app::CURRENTSTATE::_ACTIVITY_);
         h->click("btnMain");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(routineDueWithASyncFolderAndAnEditor(c.launchAt, c.settings));
    launch();
    c.toTheCount();
    ASSERT_EQ(app::currentAction, app::ACTION::_RUNNING_);
    ASSERT_FALSE(blockingWindowVisible());
    const std::vector<std::string> rows = h->statisticsRows();

    h->advanceTo("2024-01-02 21:00:06");
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_FOCUS_SUMMARY_);
    EXPECT_TRUE(blockingWindowVisible());
    EXPECT_EQ(timers("activityTick"), 0u);
    EXPECT_EQ(timers(app::kActivityAllowedAppTimerLabel), 0u);
    EXPECT_EQ(h->host().ownAssertionCount(), 0u);
    EXPECT_EQ(app::currentHabitPlaying, std::nullopt);
    EXPECT_EQ(app::currentActivityPlaying, std::nullopt);

    h->click("btnContinue");
    ASSERT_EQ(app::currentState, app::CURRENTSTATE::_EVENING_HABIT_);
    // Past the moment the stopped count would have ended.
    h->advanceTo("2024-01-02 21:05:00");
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_EVENING_HABIT_);
    EXPECT_EQ(app::currentAction, app::ACTION::_READY_);
    EXPECT_EQ(count("current evening Habit Over called"), 0);
    EXPECT_EQ(h->statisticsRows(), rows);

    h->click("btnStartFirstHabit");
    h->advance(40);
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_SHUTOFFMAC_);
    std::vector<std::string> after = h->statisticsRows();
    ASSERT_EQ(after.size(), rows.size() + 1);
    EXPECT_EQ(after.back(), "evening routine,2024-01-02 21:05:40,Tidy desk,40,,,2024-01-02 21:05:00,,,,");
  }
}

// --- the morning across a restart, a call and a moved clock -------------------------------------

// A restart while the list is up, into a call: the call holds the routine back, at the start and at
// every tick, and once it ends the routine comes, until it is done.
TEST_F(AppDelegateTest, ARestartIntoACallHoldsTheMorningBackUntilTheCallEnds) {
  struct Case {
    const char* what;
    std::function<void(sim::Machine&, bool)> hold;
    const char* heldLine;
  };
  const Case cases[] = {
      {"the microphone", [](sim::Machine& m, bool on) { m.microphoneInUse = on; },
       "Mic is in use, Morning Habits cancelled."},
      {"a camera", [](sim::Machine& m, bool on) { m.cameraInUse = on; },
       "Camera is is use, Morning Habits cancelled."},
      {"a meeting application keeping the display awake",
       [](sim::Machine& m, bool on) {
         m.assertions.clear();
         if (on) m.assertions.push_back({"zoom", "PreventUserIdleDisplaySleep", 4242});
       },
       "PreventUserIdleDisplaySleep is On: Morning Habits cancelled."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto holdOn = [&](bool on) {
      sim::Machine m = h->machine();
      c.hold(m, on);
      h->setMachine(m);
    };
    ASSERT_NO_FATAL_FAILURE(launchIntoTheMorning("2024-01-02 07:40:00", "2024-01-01 07:31:00"));
    h->advance(30);
    holdOn(true);
    h->host().reboot(60);
    h->host().runUntilIdle();
    ASSERT_TRUE(h->isRunning());
    EXPECT_EQ(count(c.heldLine), 1);
    h->advance(600);
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
    EXPECT_FALSE(blockingWindowVisible());
    EXPECT_EQ(count(c.heldLine), 121) << "held back at every tick";

    holdOn(false);
    h->advance(5);
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
    EXPECT_TRUE(blockingWindowVisible());
    EXPECT_EQ(count("Showing morning habits."), 2);

    // Done now: neither another call at a restart nor a later tick brings it back.
    ASSERT_NO_FATAL_FAILURE(doTheMorningRoutine());
    holdOn(true);
    h->host().reboot(60);
    h->host().runUntilIdle();
    holdOn(false);
    h->advance(600);
    EXPECT_EQ(count("Showing morning habits."), 2);
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
  }
}

// The morning routine done at 07:30, then the clock set back: within the day, across midnight into
// the day before, from the night after it into its afternoon. No second morning comes, neither at a
// tick nor at a restart, no night screen stays in working hours and the breaks run.
TEST_F(AppDelegateTest, AClockSetBackBringsNoDoneMorningBackAndNoNightIntoWorkingHours) {
  struct Case {
    const char* what;
    const char* from;
    const char* to;
  };
  const Case cases[] = {
      {"within the day", "2024-01-02 15:00:00", "2024-01-02 09:00:00"},
      {"across midnight, into the day before", "2024-01-02 09:00:00", "2024-01-01 20:00:00"},
      {"from the shut-off screen after midnight into the afternoon", "2024-01-03 00:30:00",
       "2024-01-02 15:00:00"},
  };
  json settings = daySettings();
  settings["eveningHabits"] = json::array();
  // No break screen is up when the clock moves.
  settings["breakAfterMinutes"] = 600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(launchIntoTheMorning("2024-01-02 07:30:00", "2024-01-01 07:31:00", settings));
    ASSERT_NO_FATAL_FAILURE(doTheMorningRoutine());
    if (std::string(c.from) > "2024-01-02 21:00:00") {
      ASSERT_TRUE(h->advanceTo("2024-01-02 21:00:05"));
      ASSERT_TRUE(h->click("btnContinue"));
    }
    ASSERT_TRUE(h->advanceTo(c.from));
    ASSERT_EQ(count("Showing morning habits."), 1);

    h->host().setWallClock(at(c.to));
    for (const char* when : {"at the ticks", "after a restart"}) {
      SCOPED_TRACE(when);
      h->advance(10);
      EXPECT_EQ(count("Showing morning habits."), 1);
      EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
      EXPECT_FALSE(blockingWindowVisible());
      EXPECT_EQ(timers("breakTimer"), 1u);
      h->host().reboot(60);
      h->host().runUntilIdle();
      ASSERT_TRUE(h->isRunning());
    }
  }
}

// A working day from 20:00 to 04:00: its morning is the one that came at 20:00, after midnight too.
// A reboot at 00:30 brings it back while it is not done, and arms the breaks once it is; the next
// working day's morning comes at its own start.
TEST_F(AppDelegateTest, AWorkingDayAcrossMidnightKeepsItsMorningAfterMidnight) {
  json settings = daySettings();
  settings["startTime"] = "20:00";
  settings["shutOffTime"] = "04:00";
  // No break comes between the evening and the night this test watches.
  settings["breakAfterMinutes"] = 600;
  struct Case {
    const char* what;
    std::function<void()> leave;
    bool comesBack;
  };
  const Case cases[] = {
      {"left by the stop chord",
       [&] {
         h->advance(30);
         ASSERT_TRUE(h->key(ui::KeyCode::escape, kStopChord));
       },
       true},
      {"finished", [&] { doTheMorningRoutine(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(launchIntoTheMorning("2024-01-01 20:00:00", "2023-12-31 20:00:00", settings));
    ASSERT_NO_FATAL_FAILURE(c.leave());
    ASSERT_FALSE(blockingWindowVisible());

    ASSERT_TRUE(h->advanceTo("2024-01-02 00:30:00"));
    h->host().reboot(60);
    h->host().runUntilIdle();
    ASSERT_TRUE(h->isRunning());
    h->advance(5);
    EXPECT_EQ(app::currentState == app::CURRENTSTATE::_MORNING_HABIT_, c.comesBack);
    EXPECT_EQ(blockingWindowVisible(), c.comesBack);
    EXPECT_EQ(count("Showing morning habits."), c.comesBack ? 2 : 1);
    if (!c.comesBack) {
      EXPECT_EQ(timers("breakTimer"), 1u);
    }

    ASSERT_TRUE(h->advanceTo("2024-01-02 20:00:05"));
    EXPECT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
    EXPECT_EQ(count("Showing morning habits."), c.comesBack ? 3 : 2);
  }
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
