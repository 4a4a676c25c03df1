// The abort's reason screen and its abort-done end: each reason's panel and its guard, the rows and
// the post they leave behind, and the deactivation that follows.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/leaving/abortingConfirmVc.h"
#include "app/routine/ViewController.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "app/shell/program.h"
#include "platform/sim/sim_host.h"
#include "tests/support/day.h"

namespace {

using app::CURRENTSTATE;
using nlohmann::json;
using support::at;
using support::habitJson;

constexpr const char* kHook = "https://hooks.example.com/catch/quorvel";

class AbortReasonTest : public support::DayOfUseTest {
 protected:
  // The program at `start` (the morning routine, or a break at 09:50 for "2024-01-02 09:00:00"),
  // aborted and through its count-down.
  void reasonScreen(const char* start, const char* routineShownAt,
                    const std::function<void(support::Harness&)>& before = {}) {
    support::HarnessOptions o;
    o.start = start;
    launchUsedBefore(
        o,
        support::daySettings(json::array({habitJson("Water", 60)}), json::array({habitJson("Tidy", 60)}),
                             json::array({habitJson("Walk", 30)})),
        routineShownAt, before);
    if (app::currentState != CURRENTSTATE::_MORNING_HABIT_) {
      ASSERT_TRUE(h->advanceTo("2024-01-02 09:50:05"));
    }
    ASSERT_TRUE(h->click("btnAbort"));
    h->advance(10);
    ASSERT_NE(h->find("popUpBtnReasons"), nullptr);
  }
  void morning() { reasonScreen("2024-01-02 07:30:00", "2024-01-01 07:30:00"); }
  void breakStart() { reasonScreen("2024-01-02 09:00:00", "2024-01-02 07:30:00"); }
  bool hidden(const char* id) { return h->find(id)->isHidden(); }
  bool enabled(const char* id) { return h->find<ui::Control>(id)->isEnabled(); }
  std::vector<bool> panelsShown() {
    return {!hidden("boxEmergency"), !hidden("boxAppBroken"), !hidden("boxHabitsHard"),
            !hidden("boxSomethingElse")};
  }
};

TEST_F(AbortReasonTest, EachReasonShowsItsPanelAndTypedTextGuardsItsButton) {
  morning();
  EXPECT_EQ(panelsShown(), (std::vector<bool>{false, false, false, false}));
  ASSERT_TRUE(h->choose("popUpBtnReasons", "The app is broken"));
  EXPECT_EQ(panelsShown(), (std::vector<bool>{false, true, false, false}));
  EXPECT_FALSE(enabled("btnDeactivateAppBroken"));
  ASSERT_TRUE(h->type("textViewAppBroken", " \n"));
  EXPECT_TRUE(enabled("btnDeactivateAppBroken"));
  ASSERT_TRUE(h->type("textViewAppBroken", ""));
  EXPECT_FALSE(enabled("btnDeactivateAppBroken"));
  ASSERT_TRUE(h->type("textViewAppBroken", "It froze"));
  ASSERT_TRUE(h->type("textFieldEmailAppBroken", "me@example.com"));

  ASSERT_TRUE(h->choose("popUpBtnReasons", "Something else"));
  EXPECT_EQ(panelsShown(), (std::vector<bool>{false, false, false, true}));
  EXPECT_FALSE(enabled("btnDeactivate_boxSomethingElse"));
  ASSERT_TRUE(h->choose("popUpBtnReasons", "The app is broken"));
  EXPECT_EQ(h->find<ui::TextView>("textViewAppBroken")->string(), "");
  EXPECT_EQ(h->find<ui::TextField>("textFieldEmailAppBroken")->stringValue(), "");
  EXPECT_FALSE(enabled("btnDeactivateAppBroken"));

  ASSERT_TRUE(h->choose("popUpBtnReasons", "Select a reason"));
  EXPECT_EQ(panelsShown(), (std::vector<bool>{false, false, false, false}));
}

TEST_F(AbortReasonTest, SomethingElseWritesItsRowAndTheAbortDoneScreenDeactivatesAfterFiveSeconds) {
  breakStart();
  ASSERT_TRUE(h->choose("popUpBtnReasons", "Something else"));
  ASSERT_TRUE(h->type("textViewSomethingElse", "Too busy, sorry"));
  ASSERT_TRUE(h->type("textFieldEmail_SomethingELse", "me@example.com"));
  // A reactivation deadline that a kill during an earlier emergency left behind.
  h->defaults().set(app::kUserdefaults4HourReActivateTime,
                    os::Value::date(support::at("2024-01-02 11:00:00")));
  ASSERT_TRUE(h->click("btnDeactivate_boxSomethingElse"));
  const auto rows = h->statisticsRows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), "break abort,2024-01-02 09:50:15,break,,,,,,,Something else,\"Too busy, sorry\"");
  EXPECT_TRUE(h->requests().empty() || h->requests().back().method != "POST");
  ASSERT_NE(h->find("abortDoneVc"), nullptr);
  EXPECT_EQ(h->find<ui::TextField>("lblTitle")->stringValue(), "Aborted");
  h->advance(4.999);
  EXPECT_EQ(count("App Deactivated by user (Aborted)"), 0);
  h->advance(0.001);
  EXPECT_EQ(count("App Deactivated by user (Aborted)"), 1);
  EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsIsAppEnabled), std::optional<bool>(false));
  // Only an abort of the morning routine offers the Pomodoro window after the relaunch.
  EXPECT_FALSE(h->defaults().has(app::kUserdefaultsShowPomodoroView));
  EXPECT_EQ(h->platformOperations("relaunch").size(), 1u);
  // Off until Reactivate: the left-over deadline does not end it.
  EXPECT_FALSE(h->defaults().has(app::kUserdefaults4HourReActivateTime));
  ASSERT_TRUE(h->completeRelaunch());
  ASSERT_TRUE(h->advanceTo("2024-01-02 11:00:10"));
  EXPECT_FALSE(app::isAppEnable);
  EXPECT_EQ(count("App Reactivated after 4 hours"), 0);
}

TEST_F(AbortReasonTest, TheAppIsBrokenPostsOnceAndGoesOnWhenTheServerStaysSilent) {
  struct Case {
    const char* what;
    double delay;
    double doneAfter;  // seconds after the press
  };
  for (const Case& c : {Case{"answered", 0.5, 0.5}, Case{"silent: the client's 30 s time-out", 120, 30}}) {
    SCOPED_TRACE(c.what);
    morning();
    h->host().addRoute({.method = "POST", .url = kHook, .status = 200, .body = "1", .delay = c.delay});
    ASSERT_TRUE(h->choose("popUpBtnReasons", "The app is broken"));
    ASSERT_TRUE(h->type("textViewAppBroken", "It froze"));
    ASSERT_TRUE(h->click("btnDeactivateAppBroken"));
    EXPECT_FALSE(enabled("btnDeactivateAppBroken"));
    EXPECT_FALSE(h->canClick("btnDeactivateAppBroken"));
    ASSERT_EQ(h->requests().back().method, "POST");
    const json body = json::parse(*h->requests().back().body);
    EXPECT_EQ(body["abortReason"], "The app is broken");
    EXPECT_EQ(body["feedback"], "It froze");
    EXPECT_EQ(body["emailAddress"], "");
    h->advance(c.doneAfter - 0.25);
    EXPECT_EQ(h->find("abortDoneVc"), nullptr);
    h->advance(0.25);
    EXPECT_NE(h->find("abortDoneVc"), nullptr);
    EXPECT_TRUE(h->statisticsRows().empty() ||
                h->statisticsRows().back().find("The app is broken") == std::string::npos);
  }
}

// While the report posts the reason stays; its end shows the abort-done screen once, and only
// while the screen that sent it is still up.
TEST_F(AbortReasonTest, TheBrokenAppPostKeepsItsReasonAndEndsOnlyOnItsOwnScreen) {
  auto postAt = [&](double delay) {
    h->host().addRoute({.method = "POST", .url = kHook, .status = 200, .body = "1", .delay = delay});
    ASSERT_TRUE(h->choose("popUpBtnReasons", "The app is broken"));
    ASSERT_TRUE(h->type("textViewAppBroken", "It froze"));
    ASSERT_TRUE(h->click("btnDeactivateAppBroken"));
  };
  auto abortDoneShowings = [&] {
    int n = 0;
    for (const auto& e : h->events("appear")) n += e["controller"] == "abortDoneVc";
    return n;
  };
  morning();
  postAt(20);
  EXPECT_FALSE(enabled("popUpBtnReasons"));
  EXPECT_NE(h->driver().choose("popUpBtnReasons", "Something else"), "");
  h->advance(20);
  EXPECT_EQ(abortDoneShowings(), 1);

  // The night takes the screen while the report is on its way: its end leaves the night alone.
  support::HarnessOptions o;
  o.start = "2024-01-02 20:09:35";
  launchUsedBefore(o,
                   support::daySettings(json::array({habitJson("Water", 60)}), json::array(),
                                        json::array({habitJson("Walk", 30)})),
                   "2024-01-02 07:30:00");
  ASSERT_TRUE(h->advanceTo("2024-01-02 20:59:40"));
  ASSERT_TRUE(h->click("btnAbort"));
  h->advance(10);
  postAt(25);
  ASSERT_TRUE(h->advanceTo("2024-01-02 21:00:40"));
  EXPECT_EQ(app::currentState, CURRENTSTATE::_FOCUS_SUMMARY_);
  EXPECT_EQ(abortDoneShowings(), 0);
  EXPECT_EQ(count("App Deactivated by user (Aborted)"), 0);
}

TEST_F(AbortReasonTest, TheEmergencyLocksThePopUpAndRowsCarryTheBuiltInReason) {
  morning();
  onMain([] {
    app::configjson =
        json{{"abortInfo", {{"abortingConfirmInfo", {{"dropDown_1", {{"title", "Notfall"}}}}}}}};
  });
  // The texts are read once, when the screen first loads: load it again under the document.
  onMain([] {
    auto fresh = std::make_shared<app::abortingConfirmVc>();
    (void)fresh->view();
    EXPECT_EQ(fresh->popUpBtnReasons->itemTitles()[1], "Notfall");
  });
  ASSERT_TRUE(h->choose("popUpBtnReasons", "I've got an emergency"));
  EXPECT_FALSE(enabled("popUpBtnReasons"));
  EXPECT_EQ(h->find<ui::TextField>("lblTimerEmergency")->stringValue(), "00:05");
  h->advance(4);
  EXPECT_EQ(h->find<ui::TextField>("lblTimerEmergency")->stringValue(), "00:01");
  h->advance(1);
  EXPECT_EQ(count("App Deactivated for 4 hours - I've got an emergency"), 1);
  EXPECT_EQ(h->statisticsRows().back(),
            "morning routine abort,2024-01-02 07:30:15,morning routine,,,,,,,I've got an emergency,");
  EXPECT_EQ(h->defaults().date(app::kUserdefaults4HourReActivateTime),
            std::optional<os::Date>(support::at("2024-01-02 11:30:15")));
  EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsShowPomodoroView), std::optional<bool>(true));
}

TEST_F(AbortReasonTest, AnUnreadableDocumentIsNeverClaimedResetAndOnlyGivingUpIsOffered) {
  morning();
  h->defaults().set(app::kUserdefaultsSelectedJson, os::Value::string("{not json"));
  ASSERT_TRUE(h->choose("popUpBtnReasons", "My habits are too hard - I can't handle them"));
  ASSERT_TRUE(h->click("btnStartSmall_boxHabit"));
  EXPECT_EQ(h->defaults().string(app::kUserdefaultsSelectedJson), std::optional<std::string>("{not json"));
  EXPECT_EQ(h->find<ui::TextField>("lblDescription")->stringValue(),
            "Your settings could not be read, so your habits stay as they were.");
  EXPECT_EQ(h->find<ui::Button>("btnMain")->title(), "Deactivate routine + breaks");
  EXPECT_EQ(
      count("Shortened routine failed: Your settings could not be read, so your habits stay as they were."),
      1);
  ASSERT_TRUE(h->type("textViewFeedback", "x"));
  ASSERT_TRUE(h->click("btnMain"));
  EXPECT_EQ(h->statisticsRows().back(),
            "morning routine abort,2024-01-02 07:30:10,morning routine,,,,,,,Deactivate routine + breaks,x");
  EXPECT_NE(h->find("abortDoneVc"), nullptr);
}

TEST_F(AbortReasonTest, GivingUpDuringABreakWritesItsRowAfterFeedback) {
  breakStart();
  ASSERT_TRUE(h->choose("popUpBtnReasons", "My habits are too hard - I can't handle them"));
  ASSERT_TRUE(h->click("btnDontWantRoutine_boxHabit"));
  EXPECT_EQ(h->find<ui::TextField>("lblSubtitle")->stringValue(), "Giving up on your morning routine");
  EXPECT_FALSE(enabled("btnMain"));
  ASSERT_TRUE(h->type("textViewFeedback", " "));
  EXPECT_TRUE(enabled("btnMain"));
  ASSERT_TRUE(h->click("btnMain"));
  EXPECT_EQ(h->statisticsRows().back(),
            "break abort,2024-01-02 09:50:15,break,,,,,,,Deactivate routine + breaks, ");
  EXPECT_NE(h->find("abortDoneVc"), nullptr);
}

// Where the desktop shows a status item the ways out name its icon as the way back; where it shows
// none they name a second start, whatever the downloaded texts say, and a second start of the
// program left off turns it back on.
TEST_F(AbortReasonTest, WhereNoStatusItemShowsTheWayBackIsASecondStart) {
  struct Case {
    const char* what;
    bool iconShows;
    const char* panelButton;  // on the "too hard" panel
    const char* wayBack;      // what the screen after it says of the way back
  };
  const Case cases[] = {
      {"shortened, an icon", true, "btnStartSmall_boxHabit", "Settings: the icon"},
      {"shortened, no icon", false, "btnStartSmall_boxHabit", "start Quorvel again"},
      {"given up, an icon", true, "btnDontWantRoutine_boxHabit", "Reactivate from the icon"},
      {"given up, no icon", false, "btnDontWantRoutine_boxHabit", "start it again"},
  };
  const json downloaded = {
      {"abortInfo",
       {{"abortDoneInfo", {{"subTitle", "Reactivate it from the icon <icon>."}}},
        {"abortingConfirmInfo",
         {{"dropDown_3",
           {{"startSmallInfo", {{"changeSettingsText", "Settings: the icon <icon> up there."}}},
            {"givingUpInfo", {{"changeSettingsText", "Reactivate from the icon <icon> up there."}}}}}}}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reasonScreen("2024-01-02 09:00:00", "2024-01-02 07:30:00",
                 [&](support::Harness& m) { m.host().setStatusItemsShow(c.iconShows); });
    onMain([&] { app::configjson = downloaded; });
    ASSERT_TRUE(h->choose("popUpBtnReasons", "My habits are too hard - I can't handle them"));
    ASSERT_TRUE(h->click(c.panelButton));
    const std::string hint = h->find<ui::TextField>("lblDescription2")->attributedStringValue().string();
    EXPECT_NE(hint.find(c.wayBack), std::string::npos) << hint;
    EXPECT_EQ(hint.find("icon") == std::string::npos, !c.iconShows) << hint;
    if (std::string(c.panelButton) != "btnDontWantRoutine_boxHabit") continue;

    ASSERT_TRUE(h->type("textViewFeedback", "Too much"));
    ASSERT_TRUE(h->click("btnMain"));
    const std::string done = h->find<ui::TextField>("lblSubTitle")->stringValue();
    EXPECT_EQ(done.find("icon") == std::string::npos, !c.iconShows) << done;
    h->advance(5);
    ASSERT_TRUE(h->completeRelaunch());
    ASSERT_FALSE(app::isAppEnable);
    const size_t relaunches = h->platformOperations("relaunch").size();
    onMain([] { app::answerSecondStart(); });
    EXPECT_EQ(count("App Reactivated by user from top menu"), c.iconShows ? 0 : 1);
    EXPECT_EQ(h->platformOperations("relaunch").size() - relaunches, c.iconShows ? 0u : 1u);
    EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsIsAppEnabled), std::optional<bool>(!c.iconShows));
  }
}

// The evening routine's abort, and the lid closed during the wait of its reason (the emergency's
// five seconds, the "Something else" farewell's): at the wake the morning list comes, and the wait
// ends with the screen it belonged to: no row stamped in the morning, no deactivation, no relaunch.
TEST_F(AbortReasonTest, AnEveningWaitCutByTheLidEndsWithItsScreen) {
  struct Case {
    const char* reason;
    double beforeLid;               // seconds into the wait
    std::vector<std::string> rows;  // the abort's, written before the lid closed
  };
  const std::vector<std::string> farewell = {
      "evening routine abort,2024-01-02 21:00:16,evening routine,,,,,,,Something else,Tired"};
  // A second in, the tick after the wake shows the morning before the wait would end; four
  // seconds in, the wait would end first.
  const Case cases[] = {
      {"I've got an emergency", 1, {}},
      {"I've got an emergency", 4, {}},
      {"Something else", 1, farewell},
      {"Something else", 4, farewell},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.reason) + ", " + std::to_string(c.beforeLid));
    support::HarnessOptions o;
    o.start = "2024-01-02 20:59:58";
    launchUsedBefore(o,
                     support::daySettings(json::array({habitJson("Water", 60)}),
                                          json::array({habitJson("Tidy", 60)}), json::array()),
                     "2024-01-02 07:30:00");
    ASSERT_TRUE(h->advanceTo("2024-01-02 21:00:06"));
    ASSERT_TRUE(h->click("btnContinue"));
    ASSERT_EQ(app::currentState, CURRENTSTATE::_EVENING_HABIT_);
    ASSERT_TRUE(h->click("btnAbort"));
    h->advance(10);
    ASSERT_TRUE(h->choose("popUpBtnReasons", c.reason));
    if (!c.rows.empty()) {
      ASSERT_TRUE(h->type("textViewSomethingElse", "Tired"));
      ASSERT_TRUE(h->click("btnDeactivate_boxSomethingElse"));
    }
    h->advance(c.beforeLid);
    EXPECT_EQ(h->statisticsRows(), c.rows);
    h->host().sleep(at("2024-01-03 07:35:00").since(h->host().wallNow()));
    h->advance(10);
    EXPECT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
    EXPECT_TRUE(blockingWindowVisible());
    EXPECT_EQ(h->statisticsRows(), c.rows);
    EXPECT_FALSE(h->defaults().has(app::kUserdefaults4HourReActivateTime));
    EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsIsAppEnabled), std::optional<bool>(true));
    EXPECT_TRUE(h->platformOperations("relaunch").empty());
    EXPECT_EQ(h->instance(), 1);
  }
}

}  // namespace

// The emergency at 07:30:15 and what the machine does meanwhile: in the boot of the emergency four
// hours of real time decide, time asleep counted, however the clock is set and however often the
// program relaunches; after a reboot the wall clock does, holding the deadline real time gave it.
TEST_F(AbortReasonTest, TheEmergencysDeactivationEndsFourHoursOfRealTimeAfterIt) {
  struct Case {
    const char* what;
    std::function<void(support::Harness&)> meanwhile;
    const char* offAt;  // local wall time at which the program is still deactivated ("": none)
    const char* onAt;   // and at which it has been reactivated
  };
  const Case cases[] = {
      {"the clock set back a day",
       [](support::Harness& m) {
         m.advance(60);
         m.host().setWallClock(at("2024-01-01 07:31:15"));
       },
       "2024-01-01 11:30:05", "2024-01-01 11:30:20"},
      {"the clock set forward a day",
       [](support::Harness& m) {
         m.advance(60);
         m.host().setWallClock(at("2024-01-03 07:31:15"));
       },
       "2024-01-03 11:30:05", "2024-01-03 11:30:20"},
      {"asleep past the deadline", [](support::Harness& m) { m.host().sleep(5 * 3600); }, "",
       "2024-01-02 12:30:40"},
      {"the clock set back three hours, then a reboot",
       [](support::Harness& m) {
         m.advance(3600);
         m.host().setWallClock(at("2024-01-02 05:30:15"));
         m.advance(10);
         m.host().reboot(600);
         m.host().runUntilIdle();
       },
       "2024-01-02 08:30:05", "2024-01-02 08:30:35"},
      // The wall clock decides, and a deadline more than four hours ahead of it is brought back.
      {"a reboot, then the clock set back a day",
       [](support::Harness& m) {
         m.advance(60);
         m.host().reboot(60);
         m.host().runUntilIdle();
         m.host().setWallClock(at("2024-01-01 07:40:00"));
       },
       "2024-01-01 11:39:55", "2024-01-01 11:40:10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    morning();
    ASSERT_TRUE(h->choose("popUpBtnReasons", "I've got an emergency"));
    h->advance(5);
    ASSERT_EQ(count("App Deactivated for 4 hours - I've got an emergency"), 1);
    h->advance(5);
    ASSERT_EQ(h->instance(), 2) << "relaunched deactivated";
    ASSERT_FALSE(app::isAppEnable);
    c.meanwhile(*h);
    if (*c.offAt) {
      ASSERT_TRUE(h->advanceTo(c.offAt));
      EXPECT_EQ(count("App Reactivated after 4 hours"), 0);
    }
    ASSERT_TRUE(h->advanceTo(c.onAt));
    EXPECT_EQ(count("App Reactivated after 4 hours"), 1);
    EXPECT_FALSE(h->defaults().has(app::kUserdefaults4HourReActivateTime));
    EXPECT_FALSE(h->defaults().has(app::kUserdefaults4HourReActivateBootId));
    EXPECT_FALSE(h->defaults().has(app::kUserdefaults4HourReActivateBootTime));
  }
}
