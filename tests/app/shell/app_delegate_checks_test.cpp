// The application object's deadline checks: deactivation, reactivation and password expiry.
#include "tests/app/shell/app_delegate_fixture.h"

namespace {

using app_delegate_test::AppDelegateTest;
using support::at;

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
  os::TimerRef check = app::appdelegate()->timerCheckReactivateTime.timer();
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

}  // namespace
