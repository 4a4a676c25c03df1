// The program-wide state: its initial values, and a relaunch that brings every one of them back.
#include "app/shared/state.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/focus/focus_block.h"
#include "app/shared/build_settings.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "platform/sim/sim_host.h"
#include "platform/ui/application.h"

namespace app {
namespace {

// Gives variables of many types a value other than their initial one. A variable set here to its
// initial value would prove nothing, as expectInitialValues() would pass without any reset.
void dirtyEveryKindOfVariable() {
  currentState = CURRENTSTATE::_SHUTOFFMAC_;
  currentAction = ACTION::_FINISHED_;
  currentHabitIndex = 3;
  currentActivityIndex = 2;
  arrAllMorningHabits.push_back(habit{.name = "Push-ups"});
  breakAfterMinutes = 45;
  startTime = Time{7, 0, 0};
  lastShownRandomChoiceDic["Walk"] = activityChoice{.name = "Outside"};
  arrFocusType.push_back(focusTypeEntry{.name = "Deep work"});
  // Takes the index of the entry pushed just above, 0 when the list was empty before, so it must
  // come after that push.
  focusBlock().start(static_cast<int64_t>(arrFocusType.size() - 1), 1, "", FocusStartPath::startScreen);
  isAppEnable = false;
  isHabitAlreadyShowed = false;
  configjson["common"] = {{"appName", "Other"}};
  DebugLogsURL = "/tmp/x";
  buttonOkText = "Fine";
  webhookUrl = "https://elsewhere.example.com/";
}

// Run before the state is dirtied and again after the relaunch, so a wrong expectation fails at
// the first call and a missed reset at the second.
void expectInitialValues(sim::SimHost& host) {
  EXPECT_EQ(currentState, CURRENTSTATE::_NOTHING_);
  EXPECT_EQ(lastCurrentState, CURRENTSTATE::_NOTHING_);
  EXPECT_EQ(currentAction, ACTION::_READY_);
  EXPECT_EQ(focusBlock().state().isFocusTimeType, FocusModeTimeType::_NONE_);
  EXPECT_EQ(currentHabitIndex, -1);
  EXPECT_EQ(currentActivityIndex, -1);
  EXPECT_TRUE(arrAllMorningHabits.empty());
  EXPECT_EQ(breakAfterMinutes, 0);
  EXPECT_FALSE(startTime.has_value());
  EXPECT_TRUE(lastShownRandomChoiceDic.empty());
  EXPECT_TRUE(arrFocusType.empty());
  // A running timer belongs to the host and not to the variables, so clearing the state's fields
  // would not show whether it was stopped.
  EXPECT_EQ(host.virtualExecutor().liveTimerCount(kFocusLengthTimerLabel), 0u);
  EXPECT_TRUE(isAppEnable);
  EXPECT_TRUE(isHabitAlreadyShowed);
  EXPECT_TRUE(isPromptToRememberHabit);
  EXPECT_TRUE(configjson.is_object() && configjson.empty());
  EXPECT_FALSE(DebugLogsURL.has_value());
  EXPECT_EQ(buttonOkText, "OK");
  EXPECT_EQ(webhookUrl, build_settings::kWebhookUrl);
  EXPECT_EQ(emailID, build_settings::kSupportEmail);
  EXPECT_EQ(newGifsNamesArray.size(), 5u);
}

TEST(ProgramStateTest, RelaunchStartsFromEveryInitialValue) {
  sim::MachineOptions options;
  options.resourcesPath = QUORVEL_RESOURCES_DIR;
  sim::SimHost host(options);
  // The state's own reset with a delegate that does nothing: the application object's start-up
  // sets many of these variables itself.
  host.launch(ui::Program{resetProgramState, [] { return std::make_shared<ui::ApplicationDelegate>(); }});
  expectInitialValues(host);

  dirtyEveryKindOfVariable();
  // Queued on the main queue, so the relaunch is asked for while the host is being advanced, from
  // inside the running program. The request comes before terminate(), which ends the instance that
  // makes it.
  os::DispatchQueue::main().async([] {
    os::Host::current().relaunch();
    EXPECT_TRUE(ui::Application::shared().terminate());
  });
  // Half a second runs the block, but the second instance has not started yet; it is there after
  // one more second.
  host.advance(0.5);
  EXPECT_EQ(host.instance(), 1);
  EXPECT_EQ(currentHabitIndex, 3);  // the old instance's values stay until the new one starts
  host.advance(1);
  ASSERT_EQ(host.instance(), 2);
  expectInitialValues(host);
}

TEST(ProgramStateTest, NamesAreBoundToTheOneState) {
  resetProgramState();
  currentHabitIndex = 7;
  EXPECT_EQ(programState().currentHabitIndex, 7);
  // The plain names refer to members of the single state object, so a reset has to write into that
  // object in place for them to see the new values.
  resetProgramState();
  EXPECT_EQ(currentHabitIndex, -1);
}

TEST(ProgramStateTest, LastHabitDateKeyDropsTheLeadingK) {
  // These strings are keys for stored values. Adding the missing k would make a date stored under
  // the present key unreachable.
  EXPECT_STREQ(kUserdefaultsLastHabitShowDate, "UserdefaultsLastHabitShowDate");
  EXPECT_STREQ(kUserdefaultsShutdownAborted, "kUserdefaultsShutdownAborted");
}

TEST(ProgramStateTest, CaseNames) {
  EXPECT_STREQ(caseName(CURRENTSTATE::_MORNING_HABIT_), "_MORNING_HABIT_");
  EXPECT_STREQ(caseName(ACTION::_RUNNING_), "_RUNNING_");
  // Pins the numbers behind the cases, so adding or moving a case ahead of these two in a way that
  // shifts them fails here.
  EXPECT_EQ(static_cast<int>(CURRENTSTATE::_FOCUS_SUMMARY_), 118);
  EXPECT_EQ(static_cast<int>(ACTION::_FINISHED_), 13);
}

}  // namespace
}  // namespace app
