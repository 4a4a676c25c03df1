// The application object's deadline checks: deactivation, reactivation and password expiry.
#include <functional>
#include <limits>

#include "app/shared/password_store.h"
#include "tests/app/shell/app_delegate_fixture.h"

namespace {

using app_delegate_test::AppDelegateTest;
using app_delegate_test::daySettings;
using nlohmann::json;
using support::at;

// --- deactivation and password expiry ----------------------------------------------------------

TEST_F(AppDelegateTest, DisabledWithADeadlineTenSecondsAheadReactivatesAndRelaunches) {
  // The order matters: this replaces the whole machine, the stored values go onto the new one, and
  // only then does the program start and read them.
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
  // The stored value is the integer 7, not a boolean, and the offer is still taken up.
  EXPECT_EQ(count("Initiating Auto Pomodoro Mode View."), 1);
  // While deactivated the program runs the reactivation check in place of the scheduler. After the
  // relaunch at the end of this test the two have changed places.
  EXPECT_EQ(timers(app::kReactivateTimerLabel), 1u);
  EXPECT_EQ(timers(app::kSchedulerTimerLabel), 0u);
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);

  // The checks at 11:00:05 and 11:00:10; the second reaches the deadline.
  h->advance(9);
  EXPECT_TRUE(h->isRunning());
  // This second brings the clock to 11:00:10, where the check falls exactly on the deadline. An
  // equal time counts as reached.
  h->advance(1);
  EXPECT_FALSE(h->isRunning());
  EXPECT_EQ(count("App Reactivated after 4 hours"), 1);
  EXPECT_EQ(h->platformOperations("relaunch").size(), 1u);
  // The old process has only asked for the relaunch and stopped. This call starts the next one,
  // and the program state read below belongs to it.
  ASSERT_TRUE(h->completeRelaunch());
  EXPECT_TRUE(app::isAppEnable);
  // If the passed deadline stayed in the store, the next start would find it reached and relaunch
  // once more.
  EXPECT_FALSE(h->defaults().has(app::kUserdefaults4HourReActivateTime));
  EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsIsAppEnabled), std::optional<bool>(true));
  EXPECT_EQ(timers(app::kReactivateTimerLabel), 0u);
  EXPECT_EQ(timers(app::kSchedulerTimerLabel), 1u);
}

TEST_F(AppDelegateTest, DisabledAtNightStillLocksButNoMorningRoutineStarts) {
  // Within the four hours a deadline may lie ahead: one farther is brought back to them.
  machine("2024-01-03 05:00:00");
  usedBefore();
  set(app::kUserdefaultsIsAppEnabled, os::Value::boolean(false));
  set(app::kUserdefaults4HourReActivateTime, os::Value::date(at("2024-01-03 08:30:00")));
  launch();
  // Nothing shows at launch itself; the focus summary comes with the first check, five seconds
  // later.
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
  h->advance(5);
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_FOCUS_SUMMARY_);
  onMain([] { app::mainViewControllerObj()->shutOffMac(); });
  // At 08:00 the deadline of 08:30 is still ahead, so the program is still deactivated. An enabled
  // one would be in its morning routine at such an hour, as the 07:30 start further down shows,
  // but here the shut-off screen has to stay.
  ASSERT_TRUE(h->advanceTo("2024-01-03 08:00:00"));
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_SHUTOFFMAC_);
  EXPECT_EQ(count("Initiating morning habits."), 0);
}

// The deadline decides, not the enabled flag: once it is reached, even an enabled program
// relaunches. That finishes a reactivation whose stored values were left half written. A deadline
// ahead leaves the program running until a check reaches it.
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
    // A requested relaunch shows as a program that has stopped, since the next process starts only
    // when the test completes it.
    EXPECT_EQ(!h->isRunning(), c.relaunched);
    if (c.relaunched) {
      EXPECT_EQ(count("App Reactivated after 4 hours"), 1);
      EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsIsAppEnabled), std::optional<bool>(true));
      // Settled before anything is shown or consumed: the next process starts the day.
      EXPECT_EQ(count("App started in Deactivated state"), 0);
      EXPECT_EQ(count("Showing morning habits."), 0);
      // The date must still be yesterday's. Had this short-lived process recorded a showing, the
      // next one would take the routine as already shown and skip it.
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
      // Twenty seconds lead exactly to the deadline of 11:00:20.
      h->advance(20);
      EXPECT_FALSE(h->isRunning());
      EXPECT_EQ(count("App Reactivated after 4 hours"), 1);
    }
  }
}

// An integer 1 is not read as "true" but treated as a missing flag. The program then starts
// enabled and writes a real boolean back, so later starts find a proper value.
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
  // The timer is held on to here so that this same timer can be questioned after the menu action,
  // whatever the application object then does with its own reference.
  os::TimerRef check = app::appdelegate()->timerCheckReactivateTime.timer();
  ASSERT_TRUE(check);
  onMain([] { app::appdelegate()->menuItem_Reactivate(); });
  EXPECT_FALSE(check->isValid());
  EXPECT_EQ(count("App Reactivated by user from top menu"), 1);
  // The user came before the deadline of 15:00, so it has to go; otherwise it would trigger
  // another relaunch later.
  EXPECT_FALSE(h->defaults().has(app::kUserdefaults4HourReActivateTime));
  ASSERT_TRUE(h->completeRelaunch());
  EXPECT_TRUE(app::isAppEnable);
}

// No boot id or boot-time reading is stored here, so the wall-clock deadline alone decides. A
// deadline that passed while the program was off is settled during launch, and no timer is started
// for it.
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
      // The deadline is 11:00:07. The check at 11:00:05 is too early and keeps the password, and
      // the one at 11:00:10 removes it, so removal can lag the deadline by a few seconds.
      h->advance(5);
      EXPECT_TRUE(h->defaults().has(app::kUserdefaultsAppPassword));
      h->advance(5);
    }
    EXPECT_FALSE(h->defaults().has(app::kUserdefaultsAppPassword));
    EXPECT_FALSE(h->defaults().has(app::kUserdefaults24HoursClearPasswordTime));
    EXPECT_EQ(count("password is cleard after 24 hours"), 1);
    EXPECT_EQ(timers(app::kClearPasswordTimerLabel), 0u);
    // Unlike reactivation, clearing the password leaves the program running.
    EXPECT_TRUE(h->isRunning());
    EXPECT_TRUE(h->platformOperations("relaunch").empty());
  }
}

// The reset asked for on the password gate at 10:00, and what the machine does meanwhile. In the
// boot that asked, 24 hours of real time decide, time asleep counted, however the clock is set and
// however often the program relaunches; after a reboot the wall clock does, holding the deadline
// that real time gave it.
TEST_F(AppDelegateTest, ThePasswordResetWaitsTwentyFourHoursOfRealTime) {
  struct Case {
    const char* what;
    std::function<void(support::Harness&)> meanwhile;  // from the request at 10:00
    const char* keptAt;                                // local wall time at which the password is still there
    const char* clearedAt;                             // and at which it is gone
  };
  const Case cases[] = {
      {"the clock set forward a day",
       [](support::Harness& m) {
         m.advance(60);
         // Only one minute has really passed, so 23 hours 59 minutes remain. Counted from the new
         // clock time, they end at 10:00 on 4 January.
         m.host().setWallClock(at("2024-01-03 10:01:00"));
       },
       "2024-01-04 09:59:55", "2024-01-04 10:00:05"},
      {"the clock set back 23 hours after 23 hours, then a settings save's relaunch",
       [](support::Harness& m) {
         m.advance(23 * 3600);
         // After 23 real hours one is left, which now ends at 11:00 on 2 January. The relaunch
         // that follows must not start the 24 hours again.
         m.host().setWallClock(at("2024-01-02 10:00:00"));
         m.advance(10);
         support::onMain(m, [] { app::appdelegate()->quitAndRestartApp(); });
         ASSERT_TRUE(m.completeRelaunch());
       },
       "2024-01-02 10:59:55", "2024-01-02 11:00:05"},
      {"asleep past the deadline",
       [](support::Harness& m) {
         m.advance(60);
         // One minute awake and 25 hours asleep exceed the 24 hours, so the first check after
         // waking clears the password. There is no moment to test before that, hence the empty
         // text in this row.
         m.host().sleep(25 * 3600);
       },
       "", "2024-01-03 11:01:05"},
      {"the clock set back 5 hours, then a reboot",
       [](support::Harness& m) {
         m.advance(2 * 3600);
         m.host().setWallClock(at("2024-01-02 07:00:00"));
         // At noon 22 hours were left, and from 07:00 they end at 05:00 the next day. These
         // seconds give a check time to store the moved deadline, because after the reboot only
         // the stored wall-clock time counts.
         m.advance(10);
         m.host().reboot(600);
         m.host().runUntilIdle();
       },
       "2024-01-03 04:59:55", "2024-01-03 05:00:05"},
      {"a reboot, then the clock set forward two days: the wall clock decides",
       [](support::Harness& m) {
         m.advance(60);
         m.host().reboot(60);
         m.host().runUntilIdle();
         // The boot that took the request is over, so the deadline of 10:00 on 3 January is
         // compared with the wall clock, which now stands a day past it.
         m.host().setWallClock(at("2024-01-04 10:02:00"));
       },
       "", "2024-01-04 10:02:05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An ASSERT that fails inside the helper leaves only the helper. This wrapper ends the test as
    // well, so that no row runs on a half-prepared machine.
    ASSERT_NO_FATAL_FAILURE(passwordResetAskedAtTen());

    c.meanwhile(*h);
    // An empty text means that the row has no moment at which the password is still expected.
    if (*c.keptAt) {
      ASSERT_TRUE(h->advanceTo(c.keptAt));
      EXPECT_TRUE(h->defaults().has(app::kUserdefaultsAppPassword));
    }
    ASSERT_TRUE(h->advanceTo(c.clearedAt));
    EXPECT_FALSE(h->defaults().has(app::kUserdefaultsAppPassword));
    EXPECT_EQ(count("password is cleard after 24 hours"), 1);
    // The boot id and the boot-time reading go together with the password, so a later request does
    // not meet the remains of this one.
    EXPECT_FALSE(h->defaults().has(app::kUserdefaults24HoursClearPasswordBootId));
    EXPECT_FALSE(h->defaults().has(app::kUserdefaults24HoursClearPasswordBootTime));
  }
}

// The reset asked for at 10:00, and before the next start a boot-time reading beside this boot's
// id that no request could have written: it is unreadable, so the wall clock's deadline decides,
// and the password still waits its 24 hours, the deadline standing where it was.
TEST_F(AppDelegateTest, APlantedBootTimeReadingOfThePasswordResetIsUnreadable) {
  struct Case {
    const char* what;
    // Receives the time since boot at the moment of planting, which the last row needs to build a
    // reading that lies too far ahead.
    std::function<double(double sinceBoot)> reading;
  };
  const Case cases[] = {
      {"not a number", [](double) { return std::numeric_limits<double>::quiet_NaN(); }},
      {"negative", [](double) { return -1.0; }},
      {"zero", [](double) { return 0.0; }},
      {"infinite", [](double) { return std::numeric_limits<double>::infinity(); }},
      {"huge", [](double) { return 1e308; }},
      {"later than a request made now would write",
       [](double sinceBoot) { return sinceBoot + 2 * app::kPasswordResetSeconds; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(passwordResetAskedAtTen());
    h->advance(60);
    // The program is stopped first and the reading is planted before the next start, so the new
    // process is the one that has to judge it.
    support::onMain(*h, [] { app::appdelegate()->quitAndRestartApp(); });
    set(app::kUserdefaults24HoursClearPasswordBootTime,
        os::Value::real(c.reading(h->host().clock().sinceBoot())));
    ASSERT_TRUE(h->completeRelaunch());

    // Minus one and zero would look like moments long past if they were believed, and the password
    // would be gone at once.
    EXPECT_TRUE(h->defaults().has(app::kUserdefaultsAppPassword)) << "cleared at the start";
    ASSERT_TRUE(h->advanceTo("2024-01-03 09:59:55"));
    // The opposite danger is checked after the deadline: infinity or a huge reading would never be
    // reached, and a comparison with NaN is always false, so a program that believed them would
    // keep the password for good.
    EXPECT_TRUE(h->defaults().has(app::kUserdefaultsAppPassword));
    // A believed reading would also move this date, as it does when the clock is changed in the
    // test above.
    EXPECT_EQ(storedDate(app::kUserdefaults24HoursClearPasswordTime), at("2024-01-03 10:00:00"));
    ASSERT_TRUE(h->advanceTo("2024-01-03 10:00:05"));
    EXPECT_FALSE(h->defaults().has(app::kUserdefaultsAppPassword));
    EXPECT_EQ(count("password is cleard after 24 hours"), 1);
  }
}

}  // namespace
