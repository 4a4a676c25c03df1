// The blocking window: its place on the screens, the state pair each operation sets, the break
// timer and its gates, the choice of a break's activities and the delayed unlocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/focus/enforcement.h"
#include "app/routine/ViewController.h"
#include "app/routine/alternative_choice.h"
#include "app/routine/break_choice.h"
#include "app/routine/mainWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"

namespace {

using app::ACTION;
using app::CURRENTSTATE;
using nlohmann::json;
using support::at;
using support::habitJson;

// Both optional keys are written just when asked for, so a test can tell a key that is absent from
// one set to false. In the office mode test "Dance" has no isOfficeFriendly key while "Shout"
// carries false, and both must be dropped.
json activity(const char* name, bool everyBreak = false, std::optional<bool> officeFriendly = std::nullopt) {
  json a = habitJson(name, 30);
  if (everyBreak) a["includeInEveryBreak"] = true;
  if (officeFriendly) a["isOfficeFriendly"] = *officeFriendly;
  return a;
}

// Two habits in each routine are what the tests count on: with two evening habits the first
// eveningHabitOver leads to the finished screen and the second one to the shut-off screen. A list
// of another length would shift the rows of the operations table.
json settingsWith(json breaks) {
  return support::daySettings(json::array({habitJson("Water", 60), habitJson("Stretch", 60)}),
                              json::array({habitJson("Tidy", 60), habitJson("Plan", 60)}), std::move(breaks));
}

// The helpers are public because the gate rows call setMachine through a plain ViewControllerTest
// reference from inside a derived test class, where protected access through the base type would
// not compile.
class ViewControllerTest : public support::DayOfUseTest {
 public:
  // A working day at 08:00 whose morning routine is already done: nothing shows, a break timer runs.
  void start(const json& settings = settingsWith(json::array({activity("Walk"), activity("Squats")})),
             std::function<void(support::Harness&)> before = {},
             std::vector<ui::Rect> screens = {ui::Rect(0, 0, 1920, 1080)}) {
    // The screens go into the options before the launch, since the blocking window takes its frame
    // from them. The before callback also belongs to the launch: it lets a test write stored
    // defaults that the program reads while starting, as the office mode test does.
    support::HarnessOptions o;
    o.screens = std::move(screens);
    launchUsedBefore(o, settings, "2024-01-01 07:30:00", before);
    // A fatal assertion leaves just this helper, not the calling test, so a failure here is
    // followed by the test's own steps running on a wrong state. Read this message first when
    // several appear together.
    ASSERT_EQ(app::currentState, CURRENTSTATE::_NOTHING_);
  }
  // Hides the base version of the same name and passes the controller in. The controller is looked
  // up inside the posted call, so after a second start() in one test the operation reaches the new
  // controller and not one remembered from the earlier launch.
  void onMain(const std::function<void(app::ViewController&)>& fn) {
    DayOfUseTest::onMain([fn] { fn(*app::mainViewControllerObj()); });
  }
  app::ViewController& vc() { return *app::mainViewControllerObj(); }
  // Counts by label, so the name must match the one the program gives its timer. One means armed,
  // zero means stopped or fired, and two or more would mean that an arming left its predecessor
  // alive.
  size_t breakTimers() { return h->host().virtualExecutor().liveTimerCount("breakTimer"); }
  // The identifier of the one screen in the container ("" when empty, "many" when several).
  std::string container() {
    // A screen left behind by a swap gives "many", which equals no expected identifier. Returning
    // the first one's name instead would let a stale screen pass unnoticed.
    auto subs = vc().containerView->subviews();
    if (subs.empty()) return "";
    return subs.size() == 1 ? subs.front()->identifier() : "many";
  }
  // Works on a copy of the current machine and puts it back whole, so successive changes add up.
  // The gate test depends on this when it has the microphone, the camera and the display assertion
  // in force together.
  void setMachine(const std::function<void(sim::Machine&)>& change) {
    sim::Machine m = h->machine();
    change(m);
    h->setMachine(m);
  }
};

TEST_F(ViewControllerTest, BlockingWindowIsBorderlessAboveEverythingOnTheFirstScreen) {
  // The second screen is the larger one and lies to the right, starting at x 1440. A window placed
  // by size or by the last entry would get 1920x1080 and fail the frame check below.
  start(settingsWith(json::array({activity("Walk")})), {},
        {ui::Rect(0, 0, 1440, 900), ui::Rect(1440, 0, 1920, 1080)});
  ui::Window* w = app::mainWindowControllerObj()->window();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->levelKey(), 21);
  EXPECT_EQ(w->styleMask(), 0u);
  EXPECT_EQ(w->frame(), ui::Rect(0, 0, 1440, 900));
  // The window must hold the very object that the global accessor returns; otherwise the
  // operations called through vc() in the other tests would act on a controller nobody sees.
  EXPECT_EQ(w->contentViewController().get(), app::mainViewControllerObj().get());
}

// Every operation of the routine runner in the order a day uses them: the pair it sets, the one
// screen the container then holds, and the abort button. A null action means "left as it was".
TEST_F(ViewControllerTest, EveryOperationSetsItsStatePairAndShowsOneScreen) {
  // Neither default activity is marked for every break, so the break fired further down consists
  // of a single drawn activity. That is why the first activityOver in the table is already the
  // break's last.
  start();
  struct Row {
    const char* op;
    std::function<void(app::ViewController&)> call;
    CURRENTSTATE state;
    std::optional<ACTION> action;
    const char* screen;
    bool abortHidden;
  };
  // The rows form one sequence on one controller and can't be reordered or run alone.
  // eveningHabitOver stands here twice: changeEveningHabit between the two moves on to the second
  // of two habits, so the same call ends on thirdVc first and on shutOffTimeVc later.
  const std::vector<Row> rows = {
      {"showAllMorningHabits", [](auto& v) { v.showAllMorningHabits(); }, CURRENTSTATE::_MORNING_HABIT_,
       ACTION::_READY_, "firstViewController", false},
      {"startFirstMorningHabit", [](auto& v) { v.startFirstMorningHabit(); }, CURRENTSTATE::_MORNING_HABIT_,
       ACTION::_RUNNING_, "timerViewcontroller", false},
      {"morningHabitOver", [](auto& v) { v.morningHabitOver(); }, CURRENTSTATE::_MORNING_HABIT_,
       ACTION::_FINISHED_, "thirdVc", false},
      {"changeMorningHabit", [](auto& v) { v.changeMorningHabit(); }, CURRENTSTATE::_MORNING_HABIT_,
       ACTION::_RUNNING_, "timerViewcontroller", false},
      {"habitsFinishedUnlockMachine", [](auto& v) { v.habitsFinishedUnlockMachine(); },
       CURRENTSTATE::_NOTHING_, std::nullopt, "", true},
      {"showAllEveningHabits", [](auto& v) { v.showAllEveningHabits(); }, CURRENTSTATE::_EVENING_HABIT_,
       ACTION::_READY_, "firstViewController", false},
      {"startFirstEveningHabit", [](auto& v) { v.startFirstEveningHabit(); }, CURRENTSTATE::_EVENING_HABIT_,
       ACTION::_RUNNING_, "timerViewcontroller", false},
      {"eveningHabitOver, not the last", [](auto& v) { v.eveningHabitOver(); }, CURRENTSTATE::_EVENING_HABIT_,
       ACTION::_FINISHED_, "thirdVc", false},
      {"changeEveningHabit", [](auto& v) { v.changeEveningHabit(); }, CURRENTSTATE::_EVENING_HABIT_,
       ACTION::_RUNNING_, "timerViewcontroller", false},
      {"eveningHabitOver, the last", [](auto& v) { v.eveningHabitOver(); }, CURRENTSTATE::_SHUTOFFMAC_,
       std::nullopt, "shutOffTimeVc", true},
      {"shutOffMac again", [](auto& v) { v.shutOffMac(); }, CURRENTSTATE::_SHUTOFFMAC_, std::nullopt,
       "shutOffTimeVc", true},
      {"emergencyStartDone", [](auto& v) { v.emergencyStartDone(); }, CURRENTSTATE::_NOTHING_, std::nullopt,
       "", true},
      {"breakSchedule.fire", [](auto& v) { v.breakSchedule.fire(); }, CURRENTSTATE::_ACTIVITY_,
       ACTION::_READY_, "thirdVc", false},
      {"startCurrentActivity", [](auto& v) { v.startCurrentActivity(); }, CURRENTSTATE::_ACTIVITY_,
       ACTION::_RUNNING_, "timerViewcontroller", false},
      // The break's one activity: its finished screen unlocks the machine, nothing is left to abort.
      {"activityOver, the break's last", [](auto& v) { v.activityOver(); }, CURRENTSTATE::_ACTIVITY_,
       ACTION::_FINISHED_, "thirdVc", true},
      {"activityFinishedUnlockMachine", [](auto& v) { v.activityFinishedUnlockMachine(); },
       CURRENTSTATE::_NOTHING_, std::nullopt, "", true},
      {"showFirstTimeVc", [](auto& v) { v.showFirstTimeVc(); }, CURRENTSTATE::_BREATHING_, ACTION::_READY_,
       "firstViewController", true},
      {"startBreathing", [](auto& v) { v.startBreathing(); }, CURRENTSTATE::_BREATHING_, ACTION::_RUNNING_,
       "timerViewcontroller", true},
      {"breathingOver", [](auto& v) { v.breathingOver(); }, CURRENTSTATE::_BREATHING_, ACTION::_FINISHED_,
       "thirdVc", true},
      {"breathingFinishedUnlockMachine", [](auto& v) { v.breathingFinishedUnlockMachine(); },
       CURRENTSTATE::_NOTHING_, std::nullopt, "", true},
      {"showFocusSummaryView", [](auto& v) { v.showFocusSummaryView(); }, CURRENTSTATE::_FOCUS_SUMMARY_,
       std::nullopt, "focusSummaryVc", true},
      {"shutOffMac", [](auto& v) { v.shutOffMac(); }, CURRENTSTATE::_SHUTOFFMAC_, std::nullopt,
       "shutOffTimeVc", true},
  };
  // The clock isn't advanced between rows, so each check sees what the call itself did, before the
  // three seconds of a farewell have passed. An unlock row therefore already expects an empty
  // container and a hidden abort button.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.op);
    // Taken before the call so that a row with a null action can require no change.
    // habitsFinishedUnlockMachine follows changeMorningHabit, for example, so the action expected
    // there is still _RUNNING_.
    const ACTION before = app::currentAction;
    onMain(row.call);
    // The names are compared instead of the enum values so that a failure prints readable cases.
    // The std::string on one side makes it a comparison of text.
    EXPECT_EQ(app::caseName(app::currentState), std::string(app::caseName(row.state)));
    EXPECT_EQ(app::caseName(app::currentAction), std::string(app::caseName(row.action.value_or(before))));
    EXPECT_EQ(container(), row.screen);
    EXPECT_EQ(vc().btnAbort->isHidden(), row.abortHidden);
  }
}

TEST_F(ViewControllerTest, QuantityOverlayLiesAboveEverythingAndLeavesTheScreenAlone) {
  start();
  onMain([](auto& v) { v.showAllMorningHabits(); });
  onMain([](auto& v) { v.showLogQuantityView(); });
  // The overlay is a child of the root view, beside the container and not in it. As the last
  // subview it is the topmost, while container() still finds the screen underneath.
  auto subs = vc().view()->subviews();
  ASSERT_FALSE(subs.empty());
  EXPECT_EQ(subs.back()->identifier(), "logQuantityVc");
  EXPECT_EQ(container(), "firstViewController");
  EXPECT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
  EXPECT_EQ(app::currentAction, ACTION::_READY_);
}

TEST_F(ViewControllerTest, ARoutineWithoutTheHabitStartsNothing) {
  json settings = settingsWith(json::array({activity("Walk")}));
  // The list is emptied after the settings are built, leaving the evening routine and the break as
  // in the other tests. The list screen still opens, but there is no habit to start.
  settings["morningHabits"] = json::array();
  start(settings);
  onMain([](auto& v) { v.showAllMorningHabits(); });
  onMain([](auto& v) { v.startFirstMorningHabit(); });
  EXPECT_EQ(app::currentAction, ACTION::_READY_);
  EXPECT_EQ(container(), "firstViewController");
  // An index of -1 stands for no current habit. Had the failed start moved it to 0, later code
  // would index into an empty list.
  EXPECT_EQ(app::currentHabitIndex, -1);
}

TEST_F(ViewControllerTest, FarewellTextComesFromTheInterfaceTextsOnlyWhenAString) {
  start();
  struct Row {
    json common;
    const char* text;
  };
  // Three shapes of the configuration: a proper string, a number under the right key, and a
  // "common" that is an array and has no keys at all. The last two must fall back to the built-in
  // text without throwing.
  const std::vector<Row> rows = {
      {json{{"stayFocusedText", "Bye for now"}}, "Bye for now"},
      {json{{"stayFocusedText", 5}}, "OK - Stay focused throughout the day!"},
      {json::array(), "OK - Stay focused throughout the day!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.common.dump());
    std::string shown;
    onMain([&](auto&) {
      // The configuration is replaced before the controller is built, because the label gets its
      // text when the view is made. A controller of its own is used since the running one already
      // has its view.
      app::configjson = json{{"common", row.common}};
      app::ViewController fresh;
      (void)fresh.view();
      // Copied out while the local controller still exists; it is destroyed when this callback
      // ends, and its label with it.
      shown = fresh.lblMessage->stringValue();
      EXPECT_TRUE(fresh.lblMessage->isHidden());
    });
    EXPECT_EQ(shown, row.text);
  }
}

// Each step of the night records until when it counts as done: the next start after now.
TEST(NightHandOver, StampsTheNextStartInstant) {
  struct Row {
    const char* now;
    const char* stored;
  };
  // Two sides of midnight with a start time of 07:00. At 23:30 on the 1st today's 07:00 has
  // passed, so the stamp is 07:00 on the 2nd; at 02:00 on the 2nd it is still ahead, so the stamp
  // is the same day and not the 3rd.
  const std::vector<Row> rows = {{"2024-01-01 23:30:00", "2024-01-02 07:00:00"},
                                 {"2024-01-02 02:00:00", "2024-01-02 07:00:00"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.now);
    support::HarnessOptions o;
    o.start = row.now;
    // The harness is created without launching so that the settings can be stored first. The
    // program would otherwise start without the 07:00 start time that the expected stamps are
    // derived from.
    o.launch = false;
    support::Harness h(o);
    json settings = settingsWith(json::array({activity("Walk")}));
    settings["startTime"] = "07:00";
    settings["shutOffTime"] = "22:00";
    settings["eveningHabits"] = json::array();
    support::storeUsedBefore(h, settings);
    h.launch();
    // The order counts for the last check: the summary sets _FOCUS_SUMMARY_ and emergencyStartDone
    // then sets _NOTHING_. Both stored dates are read after the pair, so each must survive the
    // other call.
    support::onMain(h, [] {
      app::mainViewControllerObj()->showFocusSummaryView();
      app::mainViewControllerObj()->emergencyStartDone();
    });
    EXPECT_EQ(h.defaults().date(app::kUserdefaultsShutdownAborted), std::optional<os::Date>(at(row.stored)));
    EXPECT_EQ(h.defaults().date(app::kUserdefaultsFocusSummaryShowedTillDate),
              std::optional<os::Date>(at(row.stored)));
    EXPECT_EQ(app::currentState, CURRENTSTATE::_NOTHING_);
  }
}

TEST_F(ViewControllerTest, OnlyTheMorningListForgetsTheShownRandomChoices) {
  start();
  // The entry is planted directly, so the test needs no habit with alternatives. Opening the
  // evening list first shows that the entry survives one list before the morning list clears it.
  app::lastShownRandomChoiceDic["Drink"] = app::activityChoice{.name = "Tea"};
  onMain([](auto& v) { v.showAllEveningHabits(); });
  EXPECT_EQ(app::lastShownRandomChoiceDic.size(), 1u);
  onMain([](auto& v) { v.showAllMorningHabits(); });
  EXPECT_TRUE(app::lastShownRandomChoiceDic.empty());
}

// The last evening habit goes straight to the shut-off screen; its quantity question lies above it
// and its row waits for the answer.
TEST_F(ViewControllerTest, LastEveningHabitAskingAQuantityLiesOverTheShutOffScreen) {
  json settings = settingsWith(json::array({activity("Walk")}));
  // With a single habit in the list the first one is also the last, so one eveningHabitOver
  // reaches the shut-off screen and raises the question in the same step.
  settings["eveningHabits"] = json::array({{{"name", "Read"},
                                            {"durationSeconds", 60},
                                            {"videoUrl", json::array()},
                                            {"logQuantity", true},
                                            {"logQuantityQuestion", "Pages?"}}});
  start(settings);
  onMain([](auto& v) { v.showAllEveningHabits(); });
  onMain([](auto& v) { v.startFirstEveningHabit(); });
  onMain([](auto& v) { v.eveningHabitOver(); });
  EXPECT_EQ(app::currentState, CURRENTSTATE::_SHUTOFFMAC_);
  EXPECT_EQ(container(), "shutOffTimeVc");
  EXPECT_EQ(vc().view()->subviews().back()->identifier(), "logQuantityVc");
  EXPECT_TRUE(h->statisticsRows().empty());
  // The sound that ends the evening carries the morning's name, and this is the value to expect
  // here. Comparing the whole list also requires that it was played once and that no other sound
  // was.
  EXPECT_EQ(h->sounds(), (std::vector<std::string>{"afterMorningRoutine"}));
  // The launch had armed a break timer. Reaching the shut-off screen through the last habit must
  // stop it just as a direct shutOffMac does.
  EXPECT_EQ(breakTimers(), 0u);
}

// --- the delayed unlock ------------------------------------------------------------------------

TEST_F(ViewControllerTest, FarewellStaysThreeSecondsThenUnlocksAndReArms) {
  start();
  onMain([](auto& v) { v.showAllMorningHabits(); });
  // The window is put on screen explicitly, as the operations on the view controller aren't relied
  // on to show it. Without this the check that the unlock hides it would prove nothing.
  h->host().virtualExecutor().runInMain([] { app::mainWindowControllerObj()->showWindow(); });
  onMain([](auto& v) { v.habitsFinishedUnlockMachine(); });
  // The Pomodoro offer (on by default) comes at once, during the farewell.
  EXPECT_EQ(count("Initiating Auto Pomodoro Mode View."), 1);
  EXPECT_FALSE(vc().lblMessage->isHidden());
  EXPECT_EQ(vc().lblMessage->stringValue(), "OK - Stay focused throughout the day!");
  // Counted after the unlock was requested, so an arming logged by the launch or by the request
  // itself is left out and the later +1 belongs to the delayed step alone.
  const int armings = count("Break Activity Timer reset Done.");
  // The two advances of 2.999 and 0.001 seconds bracket the delay: nothing may have happened just
  // before three seconds, and everything must have happened at three.
  h->advance(2.999);
  EXPECT_TRUE(blockingWindowVisible());
  EXPECT_EQ(count("current unlockMachine called"), 0);
  h->advance(0.001);
  EXPECT_FALSE(blockingWindowVisible());
  EXPECT_TRUE(vc().lblMessage->isHidden());
  EXPECT_EQ(count("current unlockMachine called"), 1);
  EXPECT_EQ(count("Break Activity Timer reset Done."), armings + 1);
  // The log shows one more arming, yet one timer is alive: the new arming has replaced the timer
  // from the launch instead of adding to it.
  EXPECT_EQ(breakTimers(), 1u);
}

// The delayed unlock belongs to its farewell: a screen that takes the window meanwhile (the
// night's summary at the shut-off time) takes the farewell down with it and keeps the window.
TEST_F(ViewControllerTest, AScreenShownDuringTheFarewellKeepsTheWindow) {
  start();
  onMain([](auto& v) { v.showAllMorningHabits(); });
  h->host().virtualExecutor().runInMain([] { app::mainWindowControllerObj()->showWindow(); });
  onMain([](auto& v) { v.habitsFinishedUnlockMachine(); });
  const int armings = count("Break Activity Timer reset Done.");
  // One second into the farewell, so its unlock is still pending for the three-second mark. The
  // later advance of 60 seconds runs well past that mark and would expose an unlock that had not
  // been called off.
  h->advance(1);
  onMain([](auto& v) { v.showFocusSummaryView(); });
  EXPECT_TRUE(vc().lblMessage->isHidden());
  h->advance(60);
  EXPECT_TRUE(blockingWindowVisible());
  EXPECT_EQ(app::currentState, CURRENTSTATE::_FOCUS_SUMMARY_);
  EXPECT_EQ(count("current unlockMachine called"), 0);
  // An unchanged count shows that the whole delayed step was dropped, its re-arming included, and
  // not just the part that hides the window.
  EXPECT_EQ(count("Break Activity Timer reset Done."), armings);
}

TEST_F(ViewControllerTest, FirstRunArmsNothingUntilTheUnlockAfterTheBreathing) {
  support::HarnessOptions o;
  o.start = "2024-01-01 08:00:00";
  launchFirstRun(o, settingsWith(json::array({activity("Walk")})));
  ASSERT_EQ(app::currentState, CURRENTSTATE::_BREATHING_);
  EXPECT_TRUE(vc().btnAbort->isHidden());
  // The live count is read afresh at each use. It tells a scheduler started at the right moment
  // from one started early at the launch, and later from a second one running alongside it.
  auto schedulers = [this] { return h->host().virtualExecutor().liveTimerCount("scheduler"); };
  onMain([](auto& v) { v.breathingFinishedUnlockMachine(); });
  EXPECT_FALSE(vc().lblMessage->isHidden());
  h->advance(2.999);
  EXPECT_EQ(schedulers(), 0u);
  EXPECT_EQ(breakTimers(), 0u);
  // The flag has to stay set until the delayed unlock runs. It flips at the same instant that the
  // scheduler and the break timer appear, so the three are checked together on both sides of the
  // three-second mark.
  EXPECT_TRUE(app::isFirstRun);
  h->advance(0.001);
  EXPECT_FALSE(app::isFirstRun);
  EXPECT_EQ(schedulers(), 1u);
  EXPECT_EQ(breakTimers(), 1u);
  EXPECT_FALSE(blockingWindowVisible());
  // A later unlock re-arms but starts no second scheduler.
  onMain([](auto& v) { v.activityFinishedUnlockMachine(); });
  EXPECT_EQ(schedulers(), 1u);
  EXPECT_EQ(breakTimers(), 1u);
}

// --- the break timer ---------------------------------------------------------------------------

TEST_F(ViewControllerTest, ManyArmingsLeaveOneTimerThatFiresOnceAnIntervalAfterTheLast) {
  start();
  // Ten minutes of the first interval are used up before the re-arming. A timer surviving from the
  // launch would fire 2400 seconds from here, inside the next advance, and be caught by the count
  // of zero.
  h->advance(600);
  for (int i = 0; i < 50; ++i) onMain([](auto& v) { v.setActivityTimer(); });
  EXPECT_EQ(breakTimers(), 1u);
  h->advance(3000 - 0.001);
  EXPECT_EQ(count("Initiating Break Activities"), 0);
  h->advance(0.001);
  EXPECT_EQ(count("Initiating Break Activities"), 1);
  EXPECT_EQ(app::currentState, CURRENTSTATE::_ACTIVITY_);
  EXPECT_TRUE(blockingWindowVisible());
  // A break that was shown leaves no timer behind. The next one is armed by the unlock that ends
  // the break, so the time spent in a break doesn't count towards the next interval.
  EXPECT_EQ(breakTimers(), 0u);
}

TEST_F(ViewControllerTest, ShutOffScreenStopsTheBreakTimer) {
  start();
  ASSERT_EQ(breakTimers(), 1u);
  onMain([](auto& v) { v.shutOffMac(); });
  EXPECT_EQ(breakTimers(), 0u);
  // A full interval of 3000 seconds, the point at which the timer from the launch would have
  // fired.
  h->advance(3000);
  EXPECT_EQ(count("Initiating Break Activities"), 0);
}

TEST_F(ViewControllerTest, NoActivitiesOrNoIntervalArmNothing) {
  // Two independent reasons to arm nothing: an empty list with the usual interval, and a usable
  // activity with an interval of zero. The condition below picks out the second case by its
  // non-empty list.
  for (json settings : {settingsWith(json::array()), settingsWith(json::array({activity("Walk")}))}) {
    if (!settings["breakActivities"].empty()) settings["breakAfterMinutes"] = 0;
    SCOPED_TRACE(settings.dump());
    start(settings);
    onMain([](auto& v) { v.setActivityTimer(); });
    EXPECT_EQ(breakTimers(), 0u);
    // The reset line is logged even when no timer results, so that line alone is no proof of an
    // armed break. At least one is asked for because the launch may have logged its own.
    EXPECT_GE(count("Break Activity Timer reset Done."), 1);
    h->advance(7200);
    EXPECT_EQ(count("Initiating Break Activities"), 0);
  }
}

// Each row makes its gate and every later one apply: the first that applies is the one logged.
TEST_F(ViewControllerTest, BreakGatesApplyInOrderWithTheirLines) {
  struct Row {
    const char* line;
    // The first three gates depend on what the machine is doing and may pass, so they arm another
    // try. The last four depend on the program's own state or hours and leave no timer.
    bool reArms;
    std::function<void(ViewControllerTest&)> make;
  };
  const std::vector<Row> rows = {
      {"Mic is in use, Break Activities cancelled.", true,
       [](auto& t) { t.setMachine([](sim::Machine& m) { m.microphoneInUse = true; }); }},
      {"Camera is in use, Break Activities cancelled.", true,
       [](auto& t) { t.setMachine([](sim::Machine& m) { m.cameraInUse = true; }); }},
      {"PreventUserIdleDisplaySleep is On: Break Activities cancelled.", true,
       [](auto& t) {
         t.setMachine([](sim::Machine& m) {
           m.assertions.push_back({"zoom.us", "PreventUserIdleDisplaySleep", 0});
         });
       }},
      {"App is disabled, Break Activities cancelled.", false,
       [](auto&) { app::currentState = CURRENTSTATE::_ABORT_; }},
      {"App is in shutoff state, Break Activities cancelled.", false,
       [](auto&) { app::currentState = CURRENTSTATE::_SHUTOFFMAC_; }},
      {"Morning habit showing, Break Activities cancelled.", false,
       [](auto&) { app::currentState = CURRENTSTATE::_MORNING_HABIT_; }},
      {"not working hours, Break Activities cancelled.", false,
       [](auto&) {
         // The day stands at 08:00, which lies after a shut-off at 07:45 and before a start at
         // 09:00, so it falls outside working hours.
         app::shutOffTime = app::Time{7, 45, 0};
         app::startTime = app::Time{9, 0, 0};
       }},
  };
  // Row first is tested with itself and all later rows in force. For first = 3 the rows run from 6
  // down to 3, so currentState goes through _MORNING_HABIT_ and _SHUTOFFMAC_ and ends as _ABORT_,
  // while the hours stay changed too. The countdown is written so that the unsigned index stops at
  // first, even when first is 0.
  for (size_t first = 0; first < rows.size(); ++first) {
    SCOPED_TRACE(rows[first].line);
    // Each row gets a new launch, since a microphone left in use by row 0 would stop row 1 at the
    // wrong gate.
    start();
    // The states apply in the order of the gates: the earliest state wins, set last.
    for (size_t i = rows.size(); i-- > first;) rows[i].make(*this);
    // The timer from the launch is removed first, so whatever is counted after fire() was armed by
    // the gate itself.
    onMain([](auto& v) { v.breakSchedule.stop(); });
    ASSERT_EQ(breakTimers(), 0u);
    onMain([](auto& v) { v.breakSchedule.fire(); });
    auto log = h->debugLog();
    // The search for the gate's line begins at the start of this attempt, so a line logged earlier
    // can't satisfy it. The local name hides support::at within the loop.
    auto at = std::find(log.begin(), log.end(), "Initiating Break Activities");
    ASSERT_NE(at, log.end());
    auto gate = std::find(at, log.end(), rows[first].line);
    EXPECT_NE(gate, log.end());
    EXPECT_EQ(breakTimers(), rows[first].reArms ? 1u : 0u);
    EXPECT_EQ(count("Break Activities Finished"), 0);
    EXPECT_NE(app::currentState, CURRENTSTATE::_ACTIVITY_);
    // Rows 0 and 1 are the microphone and the camera, which the status button reports as a call.
    // The display assertion in row 2 also re-arms, but its title isn't checked.
    if (first < 2) {
      EXPECT_EQ(app::appdelegate()->statusbutton->title(), "CALL");
    }
  }
}

TEST_F(ViewControllerTest, MicrophoneHoldsTheBreakOneFullIntervalAtATime) {
  start();
  setMachine([](sim::Machine& m) { m.microphoneInUse = true; });
  h->advance(3000);
  EXPECT_EQ(count("Mic is in use, Break Activities cancelled."), 1);
  EXPECT_EQ(breakTimers(), 1u);
  setMachine([](sim::Machine& m) { m.microphoneInUse = false; });
  // Freeing the microphone doesn't bring the break forward. The first try at 3000 seconds armed a
  // full new interval, so the second comes at 6000, and at 5999.999 the count must still be one.
  h->advance(2999.999);
  EXPECT_EQ(count("Initiating Break Activities"), 1);
  h->advance(0.001);
  EXPECT_EQ(count("Initiating Break Activities"), 2);
  EXPECT_EQ(app::currentState, CURRENTSTATE::_ACTIVITY_);
}

TEST_F(ViewControllerTest, OfficeModeKeepsOnlyOfficeFriendlyActivities) {
  // Handed to start() as its before step: the mode is a stored default and has to be there when
  // the program launches.
  auto officeMode = [](support::Harness& harness) {
    harness.defaults().set(app::kUserdefaultsOfficeModeEnabled, os::Value::boolean(true));
  };
  // An activity without the flag counts as not office-friendly, the same as one set to false. Of
  // the five, "Stretch" remains among the marked and "Breathe" among the others; "Sing", "Dance"
  // and "Shout" drop out.
  start(settingsWith(json::array({activity("Sing", true), activity("Stretch", true, true), activity("Dance"),
                                  activity("Breathe", false, true), activity("Shout", false, false)})),
        officeMode);
  ASSERT_TRUE(app::isOfficeModeEnabled);
  onMain([](auto& v) { v.breakSchedule.fire(); });
  ASSERT_EQ(app::arrActivitiesIncludeInEveryBreak.size(), 1u);
  EXPECT_EQ(app::arrActivitiesIncludeInEveryBreak[0].name, "Stretch");
  ASSERT_EQ(app::arrActivitiesExcludeInEveryBreak.size(), 1u);
  EXPECT_EQ(app::arrActivitiesExcludeInEveryBreak[0].name, "Breathe");
  EXPECT_EQ(app::currentState, CURRENTSTATE::_ACTIVITY_);

  // None office-friendly: the attempt logs, re-arms and shows nothing.
  start(settingsWith(json::array({activity("Sing", true), activity("Dance")})), officeMode);
  onMain([](auto& v) { v.breakSchedule.fire(); });
  EXPECT_EQ(count("No break activity available, Break Activities cancelled."), 1);
  EXPECT_EQ(breakTimers(), 1u);
  EXPECT_EQ(app::currentState, CURRENTSTATE::_NOTHING_);
  EXPECT_FALSE(blockingWindowVisible());
  EXPECT_EQ(container(), "");
}

// Every marked activity in order, then one of the others; the index never leaves its list.
TEST_F(ViewControllerTest, ABreakRunsTheMarkedActivitiesThenOneOther) {
  // The split gives A and B as the marked list and x and y as the others. Index 0 is A and the
  // first change moves to 1, which is B, past the unmarked x that stands between them in the
  // settings.
  start(settingsWith(json::array({activity("A", true), activity("x"), activity("B", true), activity("y")})));
  onMain([](auto& v) { v.breakSchedule.fire(); });
  EXPECT_TRUE(app::isMandatoryActivityGoing);
  EXPECT_EQ(app::currentActivityIndex, 0);
  onMain([](auto& v) { v.changeActivity(); });
  EXPECT_EQ(app::currentActivityIndex, 1);
  EXPECT_TRUE(app::isMandatoryActivityGoing);
  // Past the marked ones: the optional activity at the index the finished screen drew.
  app::currentActivityIndex = 1;
  onMain([](auto& v) { v.changeActivity(); });
  EXPECT_FALSE(app::isMandatoryActivityGoing);
  // The same number now points into the other list: 1 was B among the marked and is y among the
  // optional ones. The index has a meaning only together with isMandatoryActivityGoing.
  EXPECT_EQ(app::currentActivityIndex, 1);
  EXPECT_EQ(app::currentAction, ACTION::_RUNNING_);
  // Nothing left to change to: the break ends.
  app::isAnyMandatoryActivityIncluded = false;
  onMain([](auto& v) { v.changeActivity(); });
  EXPECT_EQ(app::currentState, CURRENTSTATE::_NOTHING_);
  // Ending the break also clears the index, so no later step can take a leftover 1 for a current
  // activity.
  EXPECT_EQ(app::currentActivityIndex, -1);
}

// An activity done in the user's own applications: they are launched, its site opened, other
// applications hidden while it runs, and its end brings the window back and stops the check.
TEST_F(ViewControllerTest, ApplicationModeLaunchesChecksAndEndsWithTheWindowBack) {
  json writing = activity("Write");
  writing["allowApps"] = json::array({"Notes", "Pages"});
  writing["allowUrls"] = json::array({"example.com/page", "https://other.example"});
  start(settingsWith(json::array({writing})));
  // The activity names its applications by display name, while launching needs a path, so both
  // must be installed before the activity starts for the names to resolve.
  setMachine([](sim::Machine& m) {
    m.installedApplications = {{"/usr/share/applications/org.gnome.Notes.desktop", "Notes"},
                               {"/usr/share/applications/pages.desktop", "Pages"}};
  });
  onMain([](auto& v) { v.breakSchedule.fire(); });
  onMain([](auto& v) { v.startCurrentActivity(); });
  ASSERT_EQ(app::currentAction, ACTION::_RUNNING_);
  EXPECT_FALSE(blockingWindowVisible());
  std::vector<std::string> launched;
  for (const auto& e : h->platformOperations("launchApplication")) launched.push_back(e["path"]);
  // Notes is launched, then Pages, then Notes once more. The order and the repeat are both part of
  // what is checked, so a set or a sorted list wouldn't do here.
  EXPECT_EQ(launched, (std::vector<std::string>{"/usr/share/applications/org.gnome.Notes.desktop",
                                                "/usr/share/applications/pages.desktop",
                                                "/usr/share/applications/org.gnome.Notes.desktop"}));
  auto opened = h->platformOperations("openUrl");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["url"], "https://example.com/page");

  // One application outside the allowed list and one inside it, with different pids, so the hide
  // operation can be traced to the right one.
  setMachine([](sim::Machine& m) {
    m.runningApplications.push_back({"Games", "/Applications/Games.app", 300, "com.example.games"});
    m.runningApplications.push_back(
        {"Notes", "/usr/share/applications/org.gnome.Notes.desktop", 301, "org.gnome.Notes"});
  });
  // With an allowed application in front a whole second passes without a hide, although Games is
  // already running. Running alone is not enough; being brought to the front is.
  h->setFrontApplication("/usr/share/applications/org.gnome.Notes.desktop");
  h->advance(1.0);
  EXPECT_TRUE(h->platformOperations("hide").empty());
  // Hidden at once by the activation, not a second later.
  h->setFrontApplication("/Applications/Games.app");
  h->advance(0.001);
  ASSERT_EQ(h->platformOperations("hide").size(), 1u);
  EXPECT_EQ(h->platformOperations("hide")[0]["pid"], 300);

  onMain([](auto& v) { v.activityOver(); });
  EXPECT_TRUE(blockingWindowVisible());
  EXPECT_FALSE(app::currentActivityPlaying);
  EXPECT_EQ(h->host().virtualExecutor().liveTimerCount(app::kActivityAllowedAppTimerLabel), 0u);
  // Games is still running, so a check that had outlived the activity could hide it again in these
  // five seconds. The count has to stay at the one hide from before.
  h->advance(5);
  EXPECT_EQ(h->platformOperations("hide").size(), 1u);
}

// --- the pure choice ---------------------------------------------------------------------------

TEST(BreakChoice, SplitKeepsDocumentOrderAndOfficeFilter) {
  auto a = [](const char* n, std::optional<bool> every, std::optional<bool> office) {
    app::breakActivity b;
    b.name = n;
    b.IncludeInEveryBreak = every;
    b.isOfficeFriendly = office;
    return b;
  };
  // The four cover the mixes of set, unset and false. At home 1 and 3 are marked, while 2 and 4 go
  // to the others, an unset mark counting as false. In the office 2 and 3 fall out because their
  // office flag is unset.
  const std::vector<app::breakActivity> all = {a("1", true, true), a("2", std::nullopt, std::nullopt),
                                               a("3", true, std::nullopt), a("4", false, true)};
  auto names = [](const std::vector<app::breakActivity>& list) {
    std::vector<std::string> out;
    for (const auto& b : list) out.push_back(*b.name);
    return out;
  };
  app::BreakLists home = app::splitBreakActivities(all, false);
  EXPECT_EQ(names(home.includeInEveryBreak), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(names(home.excludeInEveryBreak), (std::vector<std::string>{"2", "4"}));
  app::BreakLists office = app::splitBreakActivities(all, true);
  EXPECT_EQ(names(office.includeInEveryBreak), (std::vector<std::string>{"1"}));
  EXPECT_EQ(names(office.excludeInEveryBreak), (std::vector<std::string>{"4"}));
  // When the filter removes everything, both lists are empty and empty() is true. This is the
  // result behind the "No break activity available" case above.
  EXPECT_TRUE(app::splitBreakActivities({a("5", true, false)}, true).empty());
}

TEST(BreakChoice, RedrawAvoidsTheLastShownAndNeverLoops) {
  support::Harness h;
  auto choice = [](const char* n) {
    app::activityChoice c;
    c.name = n;
    return c;
  };
  const std::vector<app::activityChoice> two = {choice("Tea"), choice("Water")};
  std::set<std::string> drawn;
  // Forty draws with "Tea" as the last shown must all give "Water". A single slip would put a
  // second name into the set.
  for (int i = 0; i < 40; ++i) drawn.insert(*app::drawAlternative(two, choice("Tea"))->name);
  EXPECT_EQ(drawn, (std::set<std::string>{"Water"}));
  drawn.clear();
  // With nothing shown before, no alternative is excluded, so both names have to turn up over the
  // draws.
  for (int i = 0; i < 40; ++i) drawn.insert(*app::drawAlternative(two, std::nullopt)->name);
  EXPECT_EQ(drawn.size(), 2u);
  // Avoiding the last shown yields when it is the sole alternative: "Tea" comes back again instead
  // of the draw looking for another without end. An empty list gives an empty result, which
  // callers must check before using it.
  EXPECT_EQ(app::drawAlternative({choice("Tea")}, choice("Tea"))->name, "Tea");
  EXPECT_FALSE(app::drawAlternative({}, choice("Tea")));
}

}  // namespace

// The blocking window made with hand-overs of its own: the abort press, the shut-off screen and the
// summary are theirs, each asked at its own step only.
TEST(BlockingWindowHandOvers, EachIsAskedAtItsStepAndItsScreenShows) {
  support::Harness h{support::bareProgram()};
  struct Abort : app::AbortHandOver {
    int pressed = 0;
    void abortPressed() override { ++pressed; }
  };
  // The controller is made once and the same one is returned at each request, so asked counts
  // requests and not screens created. Its view gets the identifier by which the container is later
  // recognised.
  struct Screen : app::ScreenHandOver {
    explicit Screen(const char* name) : made(std::make_shared<ui::ViewController>()) {
      made->setView(ui::View::make());
      made->view()->setIdentifier(name);
    }
    std::shared_ptr<ui::ViewController> made;
    int asked = 0;
    std::shared_ptr<ui::ViewController> screen() override {
      ++asked;
      return made;
    }
  };
  // The three are handed over by address, so they are declared outside the callback and outlive
  // the window created in it.
  Abort abort;
  Screen shutOff("night screen"), summary("summary screen");
  support::onMain(h, [&] {
    auto window = std::make_shared<app::ViewController>(
        app::BlockingWindowHandOvers{.abort = &abort, .shutOff = &shutOff, .summary = &summary});
    // Anything but exactly one subview gives an empty string, so a screen left under the next one
    // fails the comparisons below.
    auto shown = [&] {
      auto subs = window->containerView->subviews();
      return subs.size() == 1 ? subs.front()->identifier() : std::string();
    };
    (void)window->view();
    // The abort button is hidden in several states, so it is shown first to make the press one
    // that a user could perform.
    window->btnAbort->setHidden(false);
    ASSERT_TRUE(window->btnAbort->performClick());
    EXPECT_EQ(abort.pressed, 1);
    EXPECT_EQ(shutOff.asked + summary.asked, 0);

    window->showFocusSummaryView();
    EXPECT_EQ(shown(), "summary screen");
    EXPECT_EQ(app::currentState, CURRENTSTATE::_FOCUS_SUMMARY_);
    // Called while the summary is showing: the new screen must replace it in the container, and
    // the summary must not be asked again.
    window->shutOffMac();
    EXPECT_EQ(shown(), "night screen");
    EXPECT_EQ(app::currentState, CURRENTSTATE::_SHUTOFFMAC_);
    // Read after both screens have been shown: neither step may count as an abort press, and each
    // screen was asked for once.
    EXPECT_EQ(abort.pressed, 1);
    EXPECT_EQ(summary.asked, 1);
    EXPECT_EQ(shutOff.asked, 1);
  });
}
