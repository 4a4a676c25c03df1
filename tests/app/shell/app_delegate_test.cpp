// The application object itself: termination, the updater's relaunch and a relaunch.
#include "tests/app/shell/app_delegate_fixture.h"

namespace {

using app_delegate_test::AppDelegateTest;
using support::at;

// --- termination -------------------------------------------------------------------------------

TEST_F(AppDelegateTest, TerminationIsRefusedFromOutsideAndAcceptedFromTheQuitPath) {
  machine("2024-01-02 11:00:00");
  usedBefore();
  launch();
  // A request from outside is refused and leaves terminateFromSelf false, so being refused does
  // not open the way for a later request.
  EXPECT_FALSE(h->terminate());
  EXPECT_TRUE(h->isRunning());
  EXPECT_FALSE(app::appdelegate()->terminateFromSelf);

  onMain([] { app::appdelegate()->menuItem_Quit(); });
  EXPECT_FALSE(h->isRunning());
  EXPECT_EQ(count("App quit clicked by user"), 1);
  EXPECT_EQ(count("Application Will Terminate"), 1);
  auto unloads = h->platformOperations("launchAgentUnload");
  ASSERT_EQ(unloads.size(), 1u);
  // The fallbacks for missing members, an empty path and a false persistent flag, differ from the
  // expected values, so an incomplete event fails the checks.
  EXPECT_EQ(unloads[0].value("path", std::string()),
            h->host().folders().launchAgents + "/app.quorvel.Quorvel.plist");
  EXPECT_EQ(unloads[0].value("persistent", false), true);
  EXPECT_TRUE(h->platformOperations("relaunch").empty());
  // The two lines are the refused request and the accepted one; quitting from the menu passes
  // through the same question.
  EXPECT_EQ(stdoutCount("applicationShouldTerminate"), 2);
}

TEST_F(AppDelegateTest, TerminationStopsEveryTimerSoNoWorkerThreadOutlivesIt) {
  machine("2024-01-02 11:00:00");
  usedBefore();
  set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at("2024-01-02 07:30:00")));
  set(app::kUserdefaults4HourReActivateTime, os::Value::date(at("2024-01-02 15:00:00")));
  set(app::kUserdefaults24HoursClearPasswordTime, os::Value::date(at("2024-01-02 15:00:00")));
  launch();
  // Both stored deadlines are at 15:00, four hours after the launch at 11:00, so their timers are
  // still waiting when the workers are counted.
  ASSERT_EQ(h->host().virtualExecutor().workerCount(), 4u);
  // The handler is called directly, which isolates its own cleanup from the rest of the quit path.
  onMain([] { app::appdelegate()->applicationWillTerminate(); });
  EXPECT_EQ(h->host().virtualExecutor().workerCount(), 0u);
}

TEST_F(AppDelegateTest, UpdaterRelaunchIsLetThroughOnce) {
  machine("2024-01-02 11:00:00");
  usedBefore();
  launch();
  // The same outside request is refused in the first test; here the updater's announcement
  // beforehand is what lets it through.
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
    // The index is set to a value that a fresh start does not have, so finding -1 after the
    // relaunch proves that the state was rebuilt and not carried over.
    app::currentHabitIndex = 3;
    app::appdelegate()->quitAndRestartApp();
  });
  EXPECT_FALSE(h->isRunning());
  EXPECT_EQ(h->platformOperations("relaunch").size(), 1u);
  // Quitting only records the relaunch; this call starts the second instance, so the state checks
  // must come after it.
  ASSERT_TRUE(h->completeRelaunch());
  EXPECT_EQ(h->instance(), 2);
  EXPECT_EQ(app::currentHabitIndex, -1);
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
  EXPECT_FALSE(app::isFirstRun);
  EXPECT_EQ(timers(app::kSchedulerTimerLabel), 1u);
  EXPECT_EQ(timers("breakTimer"), 1u);
  // The log spans both runs, with one download line from each.
  EXPECT_EQ(count("downloading config file"), 2);
}

}  // namespace
