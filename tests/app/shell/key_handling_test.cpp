// The blocking window's keyboard on the simulated machine: Return and keypad Enter press the
// showing screen's main button only where a person could, and Control-Shift-Command-Escape stops
// a running habit, takes the blocking and cover windows away and lets the day's breaks come.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/leaving/enterPasswordVc.h"
#include "app/leaving/shutOffTimeVc.h"
#include "app/routine/ViewController.h"
#include "app/routine/firstViewController.h"
#include "app/routine/logQuantityVc.h"
#include "app/routine/mainWindowController.h"
#include "app/routine/thirdVc.h"
#include "app/routine/timerViewcontroller.h"
#include "app/shared/controllers.h"
#include "app/shared/password_store.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/ui/alert.h"
#include "platform/ui/event.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"

namespace {

using app::ACTION;
using app::CURRENTSTATE;
using nlohmann::json;
using support::habitJson;
namespace Flags = ui::ModifierFlags;

constexpr uint64_t kChord = Flags::control | Flags::shift | Flags::command;

class KeyHandlingTest : public support::DayOfUseTest {
 protected:
  // 07:30 on a later day of use: the morning list shows, with its 30-second reflection count-down,
  // on the first of `screens`, and a cover window on each other one.
  void startMorning(std::vector<ui::Rect> screens = {ui::Rect(0, 0, 1920, 1080)}) {
    support::HarnessOptions o;
    o.start = "2024-01-02 07:30:00";
    o.screens = std::move(screens);
    launchUsedBefore(
        o, support::daySettings(json::array({habitJson("Water", 60), habitJson("Stretch", 120)}),
                                json::array({habitJson("Tidy", 300)}), json::array({habitJson("Walk", 30)})));
    ASSERT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
    ASSERT_TRUE(blockingWindowVisible());
  }
  bool listShowing() {
    auto list = app::firstViewControllerObj();
    const auto& subs = app::mainViewControllerObj()->containerView->subviews();
    return list->isViewLoaded() && std::find(subs.begin(), subs.end(), list->view()) != subs.end();
  }
  // The console lines a key press printed.
  std::vector<std::string> press(uint16_t code, uint64_t flags = 0) {
    const size_t before = h->console().size();
    EXPECT_TRUE(h->key(code, flags));
    std::vector<std::string> out = h->console();
    return {out.begin() + static_cast<long>(std::min(before, out.size())), out.end()};
  }
  size_t activityTimers() { return h->host().virtualExecutor().liveTimerCount("activityTick"); }
  size_t breakTimers() { return h->host().virtualExecutor().liveTimerCount("breakTimer"); }
  size_t schedulers() { return h->host().virtualExecutor().liveTimerCount(app::kSchedulerTimerLabel); }
};

TEST_F(KeyHandlingTest, ReturnAndEnterStartTheFirstHabitOnlyOnceTheCountDownHasEnded) {
  for (uint16_t code : {ui::KeyCode::returnKey, ui::KeyCode::keypadEnter}) {
    SCOPED_TRACE(code);
    startMorning();
    EXPECT_EQ(press(code), (std::vector<std::string>{"Local monitor keyDown"}));
    EXPECT_EQ(app::currentAction, ACTION::_READY_) << "the list still counts down";
    EXPECT_TRUE(listShowing());

    h->advance(30);
    ASSERT_FALSE(app::firstViewControllerObj()->isTimerGoingOn);
    press(code);
    EXPECT_EQ(app::currentAction, ACTION::_RUNNING_);
    EXPECT_FALSE(listShowing());

    // While the habit runs, Return does nothing.
    press(code);
    EXPECT_EQ(app::currentAction, ACTION::_RUNNING_);
  }
}

TEST_F(KeyHandlingTest, ReturnOnTheFinishedScreenGoesOnWithTheNextHabit) {
  startMorning();
  h->advance(30);
  press(ui::KeyCode::returnKey);
  h->advance(60);
  ASSERT_EQ(app::currentAction, ACTION::_FINISHED_);
  ASSERT_FALSE(app::thirdVcObj()->boxBg->isHidden());
  const size_t rows = h->statisticsRows().size();

  press(ui::KeyCode::returnKey);
  EXPECT_EQ(app::currentAction, ACTION::_RUNNING_);
  h->advance(120);
  EXPECT_EQ(h->statisticsRows().size(), rows + 1) << "the second habit ran to its end";
}

TEST_F(KeyHandlingTest, OtherKeysAndIncompleteChordsOnlyPrint) {
  struct Case {
    uint16_t code;
    uint64_t flags;
  } cases[] = {{ui::KeyCode::escape, 0},
               {ui::KeyCode::escape, Flags::shift | Flags::command},
               {ui::KeyCode::escape, Flags::control | Flags::command},
               {ui::KeyCode::space, 0},
               {ui::KeyCode::a, kChord}};
  startMorning({ui::Rect(0, 0, 1440, 900), ui::Rect(1440, 0, 1920, 1080)});
  h->advance(30);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " " << c.flags);
    EXPECT_EQ(press(c.code, c.flags), (std::vector<std::string>{"Local monitor keyDown"}));
    EXPECT_TRUE(blockingWindowVisible());
    EXPECT_EQ(app::arrWindows.size(), 1u);
    EXPECT_EQ(app::currentAction, ACTION::_READY_);
  }
}

TEST_F(KeyHandlingTest, ChordStopsTheRunningHabitAndHidesEveryCoveringWindow) {
  startMorning({ui::Rect(0, 0, 1440, 900), ui::Rect(1440, 0, 1920, 1080)});
  h->advance(30);
  press(ui::KeyCode::returnKey);
  ASSERT_EQ(app::currentAction, ACTION::_RUNNING_);
  ASSERT_EQ(activityTimers(), 1u);
  auto cover = app::arrWindows.at(0);

  // Option held as well does not matter.
  press(ui::KeyCode::escape, kChord | Flags::option);
  EXPECT_FALSE(blockingWindowVisible());
  EXPECT_FALSE(cover->isVisible());
  EXPECT_TRUE(app::arrWindows.empty());
  EXPECT_EQ(activityTimers(), 0u);
  EXPECT_EQ(app::currentState, CURRENTSTATE::_NOTHING_);
  // The stopped habit never ends on its own.
  const size_t rows = h->statisticsRows().size();
  h->advance(120);
  EXPECT_EQ(h->statisticsRows().size(), rows);
}

TEST_F(KeyHandlingTest, AfterTheChordInTheMorningTheBreaksComeAtTheirInterval) {
  // The list still counting down, and a habit running.
  for (bool habitRunning : {false, true}) {
    SCOPED_TRACE(habitRunning);
    startMorning();
    if (habitRunning) {
      h->advance(30);
      press(ui::KeyCode::returnKey);
      ASSERT_EQ(app::currentAction, ACTION::_RUNNING_);
    }
    press(ui::KeyCode::escape, kChord);
    ASSERT_FALSE(blockingWindowVisible());
    EXPECT_EQ(breakTimers(), 1u);

    // The settings' 50 minutes, then the next break 50 minutes after that one ends.
    h->advance(50 * 60 - 1);
    EXPECT_EQ(count("Initiating Break Activities"), 0);
    EXPECT_FALSE(blockingWindowVisible());
    h->advance(1);
    EXPECT_EQ(count("Initiating Break Activities"), 1);
    EXPECT_EQ(count("Morning habit showing, Break Activities cancelled."), 0);
    EXPECT_EQ(app::currentState, CURRENTSTATE::_ACTIVITY_);
    EXPECT_TRUE(blockingWindowVisible());
  }
}

// The chord is grabbed at the display server: it reaches the program wherever the keyboard is,
// with another application in front or a dialog of the desktop's own waiting over the cover.
TEST_F(KeyHandlingTest, TheChordIsGrabbedSoNoWindowCanSwallowIt) {
  for (bool panel : {false, true}) {
    SCOPED_TRACE(panel ? "a file dialog waits" : "another application has the keyboard");
    startMorning();
    std::vector<std::string> heard;
    bool hidden = false;
    auto chord = [&] {
      heard = press(ui::KeyCode::escape, kChord);
      hidden = !blockingWindowVisible();
    };
    if (panel) {
      h->host().setUnansweredPanelHandler([&](ui::OpenPanel&) -> std::optional<std::vector<std::string>> {
        chord();
        return std::nullopt;
      });
      onMain([] { ui::OpenPanel::make()->runModal(); });
    } else {
      h->setFrontApplication("/usr/share/applications/org.gnome.Terminal.desktop");
      chord();
    }
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(heard.empty()) << "no window of the program heard it";
    EXPECT_EQ(breakTimers(), 1u);
  }
}

// On an abort's screens the chord ends the abort with them: no abort state is kept, nothing the
// abort's count-downs would have shown comes, and the breaks come at their interval.
TEST_F(KeyHandlingTest, AfterTheChordOnAnAbortTheBreaksComeAtTheirInterval) {
  struct Case {
    const char* what;
    bool ofABreak;
    double intoTheAbort;  // seconds from the abort button to the chord
  };
  for (const Case& c :
       {Case{"a break's abort count-down", true, 3}, Case{"a break's reason screen", true, 12},
        Case{"the morning routine's abort count-down", false, 3}}) {
    SCOPED_TRACE(c.what);
    startMorning();
    if (c.ofABreak) {
      press(ui::KeyCode::escape, kChord);
      h->advance(50 * 60);
      ASSERT_EQ(app::currentState, CURRENTSTATE::_ACTIVITY_);
    }
    ASSERT_TRUE(h->click("btnAbort"));
    h->advance(c.intoTheAbort);
    ASSERT_EQ(app::currentState, CURRENTSTATE::_ABORT_);
    const int breaks = count("Initiating Break Activities");

    press(ui::KeyCode::escape, kChord);
    EXPECT_FALSE(blockingWindowVisible());
    EXPECT_EQ(app::currentState, CURRENTSTATE::_NOTHING_);
    EXPECT_EQ(breakTimers(), 1u);
    h->advance(50 * 60 - 1);
    EXPECT_FALSE(blockingWindowVisible());
    EXPECT_EQ(count("Initiating Break Activities"), breaks);
    h->advance(1);
    EXPECT_EQ(count("Initiating Break Activities"), breaks + 1);
    EXPECT_EQ(count("App is disabled, Break Activities cancelled."), 0);
    EXPECT_EQ(app::currentState, CURRENTSTATE::_ACTIVITY_);
    EXPECT_TRUE(blockingWindowVisible());
  }
}

TEST_F(KeyHandlingTest, ChordWithTheBlockingWindowHiddenStillRemovesTheCovers) {
  startMorning({ui::Rect(0, 0, 1440, 900), ui::Rect(1440, 0, 1920, 1080)});
  h->advance(30);
  press(ui::KeyCode::returnKey);
  onMain([] { app::mainWindowControllerObj()->window()->setIsVisible(false); });
  ASSERT_EQ(app::arrWindows.size(), 1u);

  press(ui::KeyCode::escape, kChord);
  EXPECT_TRUE(app::arrWindows.empty());
  EXPECT_EQ(activityTimers(), 1u) << "the habit is not touched";
  EXPECT_EQ(breakTimers(), 0u) << "no break comes over the running habit";
}

TEST_F(KeyHandlingTest, ChordDuringTheFirstRunWelcomeStartsTheSchedulerAndEndsTheFirstRun) {
  support::HarnessOptions o;
  o.start = "2024-01-02 20:59:50";
  launchFirstRun(o, support::daySettings(json::array({habitJson("Water", 60)}), json::array(),
                                         json::array({habitJson("Walk", 30)})));
  ASSERT_EQ(app::currentState, CURRENTSTATE::_BREATHING_);
  ASSERT_TRUE(app::isFirstRun);
  ASSERT_EQ(schedulers(), 0u);

  press(ui::KeyCode::escape, kChord);
  EXPECT_FALSE(blockingWindowVisible());
  EXPECT_FALSE(app::isFirstRun);
  EXPECT_EQ(schedulers(), 1u);
  // Its ticks go on: the first one after 21:00 starts the night.
  h->advance(15);
  EXPECT_GE(count("Initiating shut off process."), 1);
  EXPECT_TRUE(blockingWindowVisible());

  // Later chords start no second scheduler.
  press(ui::KeyCode::escape, kChord);
  EXPECT_EQ(schedulers(), 1u);
}

TEST_F(KeyHandlingTest, ReturnWithTheQuantityOverlayOkOnlyWhenANumberIsTyped) {
  startMorning();
  h->advance(30);
  onMain([] {
    app::currentState = CURRENTSTATE::_ACTIVITY_;
    app::currentAction = ACTION::_READY_;
    auto vc = app::mainViewControllerObj();
    vc->removeSubViews();
    vc->containerView->addSubview(app::thirdVcObj()->view());
    auto q = app::logQuantityVcObj();
    q->name = "Push-ups";
    q->lCurrentState = CURRENTSTATE::_ACTIVITY_;
    vc->showLogQuantityView();
  });
  const size_t rows = h->statisticsRows().size();

  press(ui::KeyCode::returnKey);
  EXPECT_EQ(h->statisticsRows().size(), rows) << "an empty field neither logs nor falls through";
  EXPECT_EQ(app::currentAction, ACTION::_READY_);

  ASSERT_TRUE(h->type("textFieldCount", "12"));
  press(ui::KeyCode::keypadEnter);
  ASSERT_EQ(h->statisticsRows().size(), rows + 1);
  EXPECT_NE(h->statisticsRows().back().find("12"), std::string::npos);
}

// The night's screens take Return as the routine's do: the summary's Continue, then the shut-off
// screen's Get access now; under the password gate that button asks for, Return is the gate's.
// The key that opened the gate is spent: it never presses the gate's OK as well.
TEST_F(KeyHandlingTest, ReturnOnTheNightsScreensPressesContinueThenGetAccessNow) {
  struct Case {
    bool password;
    uint16_t getAccessKey;
  };
  for (const Case& c : {Case{false, ui::KeyCode::keypadEnter}, Case{true, ui::KeyCode::keypadEnter},
                        Case{false, ui::KeyCode::returnKey}, Case{true, ui::KeyCode::returnKey}}) {
    const bool password = c.password;
    SCOPED_TRACE(testing::Message() << (password ? "a password stored" : "no password") << ", key "
                                    << c.getAccessKey);
    support::HarnessOptions o;
    o.start = "2024-01-02 20:59:55";
    launchUsedBefore(o,
                     support::daySettings(json::array({habitJson("Water", 60)}), json::array(),
                                          json::array({habitJson("Walk", 30)})),
                     "2024-01-02 07:30:00", [&](support::Harness& m) {
                       if (password)
                         m.defaults().set(app::kUserdefaultsAppPassword,
                                          os::Value::string(*app::passwordRecord("open sesame", 10000)));
                     });
    h->advance(10);
    ASSERT_EQ(app::currentState, CURRENTSTATE::_FOCUS_SUMMARY_);
    press(ui::KeyCode::returnKey);
    ASSERT_EQ(app::currentState, CURRENTSTATE::_SHUTOFFMAC_) << "Continue";
    auto shutOff = app::shutOffTimeVcObj();
    ASSERT_EQ(shutOff->step(), 0);

    press(c.getAccessKey);
    auto gate = app::enterPasswordVcObj();
    const bool gateUp = gate->isViewLoaded() && gate->view()->superview() != nullptr;
    EXPECT_EQ(gateUp, password);
    EXPECT_EQ(shutOff->btnGetAccessNow->isHidden(), !password) << "Get access now";
    if (password) {
      EXPECT_TRUE(gate->lblError->isHidden())
          << "the key that opened the gate pressed its OK too: " << gate->lblError->stringValue();
      // The gate's own OK answers an empty field; nothing under it moves.
      press(ui::KeyCode::returnKey);
      EXPECT_FALSE(shutOff->btnGetAccessNow->isHidden());
      EXPECT_EQ(app::currentState, CURRENTSTATE::_SHUTOFFMAC_);
    }
  }
}

// At night the chord has one outcome whichever of the night's screens shows: the night is
// postponed to the next start time, as the emergency unlock does. Nothing of the night comes back,
// neither at its ticks nor after a new start; the morning routine comes at the start time.
TEST_F(KeyHandlingTest, AtNightTheChordPostponesTheNightFromEachOfItsScreens) {
  struct Case {
    const char* screen;
    // From the day's summary at 21:00 to the screen.
    std::function<void()> reach;
    CURRENTSTATE state;
  };
  const std::vector<Case> cases = {
      {"the day's summary", [] {}, CURRENTSTATE::_FOCUS_SUMMARY_},
      {"the evening list", [this] { ASSERT_TRUE(h->click("btnContinue")); }, CURRENTSTATE::_EVENING_HABIT_},
      {"the evening abort's reason screen",
       [this] {
         ASSERT_TRUE(h->click("btnContinue"));
         ASSERT_TRUE(h->click("btnAbort"));
         h->advance(12);
       },
       CURRENTSTATE::_ABORT_},
      {"the shut-off screen",
       [this] {
         ASSERT_TRUE(h->click("btnContinue"));
         h->advance(30);
         ASSERT_TRUE(h->click("btnStartFirstHabit"));
         // The last evening habit over, the shut-off screen follows.
         h->advance(301);
       },
       CURRENTSTATE::_SHUTOFFMAC_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    support::HarnessOptions o;
    o.start = "2024-01-02 20:59:55";
    launchUsedBefore(
        o,
        support::daySettings(json::array({habitJson("Water", 60)}), json::array({habitJson("Tidy", 300)}),
                             json::array({habitJson("Walk", 30)})),
        "2024-01-02 07:30:00");
    h->advance(10);
    ASSERT_EQ(app::currentState, CURRENTSTATE::_FOCUS_SUMMARY_);
    c.reach();
    ASSERT_EQ(app::currentState, c.state);
    ASSERT_TRUE(blockingWindowVisible());

    press(ui::KeyCode::escape, kChord);
    EXPECT_FALSE(blockingWindowVisible());
    EXPECT_EQ(app::currentState, CURRENTSTATE::_NOTHING_);
    const int shutOffs = count("Showing Shut Off screen.");
    h->advance(3600);
    EXPECT_FALSE(blockingWindowVisible()) << "the night came back at its ticks";
    // Quit and started again.
    onMain([] { app::appdelegate()->menuItem_Quit(); });
    ASSERT_FALSE(h->isRunning());
    h->launch();
    h->advance(60);
    EXPECT_FALSE(blockingWindowVisible()) << "the night came back after a new start";
    EXPECT_EQ(count("Showing Shut Off screen."), shutOffs);

    ASSERT_TRUE(h->advanceTo("2024-01-03 07:30:30"));
    EXPECT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
    EXPECT_TRUE(blockingWindowVisible());
  }
}

// Under the password gate a routine's abort asks for, Return is the gate's: the screen it covers
// never takes it, whichever of the routine's buttons that screen shows.
TEST_F(KeyHandlingTest, ReturnUnderTheGateOverARoutineIsTheGatesAlone) {
  for (bool finished : {false, true}) {
    SCOPED_TRACE(finished ? "a habit finished" : "the list");
    support::HarnessOptions o;
    o.start = "2024-01-02 07:30:00";
    launchUsedBefore(o,
                     support::daySettings(json::array({habitJson("Water", 60), habitJson("Stretch", 120)}),
                                          json::array(), json::array({habitJson("Walk", 30)})),
                     "2024-01-01 07:30:00", [&](support::Harness& m) {
                       m.defaults().set(app::kUserdefaultsAppPassword,
                                        os::Value::string(*app::passwordRecord("open sesame", 10000)));
                     });
    h->advance(30);
    if (finished) {
      press(ui::KeyCode::returnKey);
      h->advance(60);
    }
    const ACTION action = app::currentAction;
    ASSERT_EQ(action, finished ? ACTION::_FINISHED_ : ACTION::_READY_);
    const size_t rows = h->statisticsRows().size();
    ASSERT_TRUE(h->click("btnAbort"));
    auto gate = app::enterPasswordVcObj();
    ASSERT_TRUE(gate->isViewLoaded() && gate->view()->superview() != nullptr) << "the gate asks";

    press(ui::KeyCode::returnKey);
    press(ui::KeyCode::keypadEnter);
    EXPECT_EQ(app::currentAction, action) << "nothing under the gate moved";
    EXPECT_EQ(h->statisticsRows().size(), rows);
    EXPECT_TRUE(gate->view()->superview() != nullptr) << "the gate still asks";
  }
}

}  // namespace
