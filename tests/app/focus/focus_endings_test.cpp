// The ends of a focus block that the user meets: the abort screen's wait and reasons, the
// completion questions and their row, and the sheet that discourages the default focus type.
// Blocks run as the start screen leaves them: the type on, its start and end times set.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/commonWindowController.h"
#include "app/focus/abortingFocusModeVc.h"
#include "app/focus/discourageDefaultFocusVc.h"
#include "app/focus/focusCompletedVc.h"
#include "app/focus/pomodoroVc.h"
#include "app/focus/pomodoroWindowController.h"
#include "app/focus/startingFocusModeVc.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"
#include "platform/os/value.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;
using Row = std::map<std::string, std::string>;

// Drives a simulated day up to the end of a focus block and checks what the user then sees and
// what is recorded. A test calls start() to launch the program, runBlock() to begin a block of the
// type at index 0, and then moves time through h until the block is aborted, finishes or reaches
// its length. Results are read from the controllers' labels and windows, the debug log and the
// statistics file. Changes to the program's globals are made inside onMain. The derived fixture
// further down reuses all this for the sheet shown before a block of the default type.
class FocusEndingsTest : public support::DayOfUseTest {
 protected:
  // 09:00 on a day whose morning routine is done; the first break comes at 09:50.
  void start() {
    launchUsedBefore({.start = "2024-01-02 09:00:00"},
                     support::daySettings(json::array({support::habitJson("Water", 60)}), json::array(),
                                          json::array({support::habitJson("Walk", 30)})),
                     "2024-01-02 07:30:00");
    // The type goes in at the front so that index 0 in runBlock and the menu row btnFocusRow0 both
    // mean "Deep work". The types already in the list move back by one, which keeps the default
    // type last.
    onMain([] {
      app::arrFocusType.insert(app::arrFocusType.begin(),
                               app::focusTypeEntry{.name = "Deep work", .color = "3C7DD0", .isOn = false});
    });
  }
  // A block of the first type, started for `minutes`.
  void runBlock(const std::string& intention = "Draft the report", int minutes = 20, bool pomodoro = false) {
    onMain([=] {
      app::focusBlock().start(0, minutes, intention,
                              pomodoro ? app::FocusStartPath::pomodoro : app::FocusStartPath::startScreen);
    });
  }
  // The user clicks the running type's row of the status menu.
  void openAbortScreen() {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // and later checks may fail as a consequence. The first failure reported is the one to look
    // at.
    ASSERT_TRUE(h->clickStatusItem());
    ASSERT_TRUE(h->click("btnFocusRow0"));
  }
  app::abortingFocusModeVc& abortScreen() { return *app::abortingFocusModeVcObj(); }
  ui::Window* focusWindow() { return app::startingFocusWindowControllerObj()->window(); }
  bool completionWindowVisible() {
    // This controller is a plain global that may still be null before a block has led to the
    // questions. Null, or a controller without a window, counts as not visible, so tests can ask
    // at any point.
    auto wc = app::endingFocusWindowControllerObj;
    return wc && wc->window() && wc->window()->isVisible();
  }
  // The screen's labels and buttons are held weakly, so lock() gives a usable pointer only while
  // the screen's view is alive. Open the abort screen before using these three helpers.
  std::string seconds() { return abortScreen().lblSeconds.lock()->stringValue(); }
  bool secondsShown() { return !abortScreen().lblSeconds.lock()->isHidden(); }
  bool abortEnabled() { return abortScreen().btnAbortFocus.lock()->isEnabled(); }
  // The statistics file's rows as the program's own reader reads them back.
  std::vector<Row> rows() {
    // A statistics file that does not exist yet gives no rows rather than a failure, so a test can
    // state "nothing was recorded" as a size of 0.
    auto text = h->host().files().contents(h->statisticsPath());
    return text ? app::readStatisticsRows(*text) : std::vector<Row>{};
  }
  // Puts a row's columns in one fixed order so that a whole row can be compared at once. A column
  // that is absent gives "<missing>", which keeps it apart from a column that is present but
  // empty. Timestamp is left out because it tells when the row was written; tests check it
  // separately.
  static std::vector<std::string> fields(const Row& row) {
    std::vector<std::string> out;
    for (const char* column :
         {"Log type", "Activity", "Duration in seconds", "Quantity Question", "Quantity Logged", "Start Time",
          "Work achieved", "Distractions encountered", "Abort reason", "Feedback"})
      out.push_back(row.count(column) ? row.at(column) : "<missing>");
    return out;
  }
  // Through the wait; the reason at `index` picked by its title.
  void abortWith(int index) {
    // The abort button is disabled until the full wait has passed, so time must move before the
    // click. These ten seconds also count towards the block's duration, which the expected figures
    // in the tests include. Taking the title from arrReasons keeps the helper working when the
    // document replaces the texts.
    h->advance(app::kAbortFocusWaitSeconds);
    ASSERT_TRUE(h->choose("popUpBtnAbortReasons", abortScreen().arrReasons[index]));
    ASSERT_TRUE(h->click("btnAbortFocus"));
  }
};

TEST_F(FocusEndingsTest, AbortFocusWaitsTenSecondsWithItsTimeShown) {
  start();
  runBlock();
  openAbortScreen();
  ASSERT_TRUE(focusWindow()->isVisible());
  EXPECT_EQ(focusWindow()->contentViewController(), app::abortingFocusModeVcObj());
  EXPECT_EQ(abortScreen().lblTitle.lock()->stringValue(), "Aborting Focus type - Deep work");
  EXPECT_EQ(abortScreen().lblQuestionFirst.lock()->stringValue(), "Can you share why you're aborting?");
  EXPECT_EQ(abortScreen().popUpBtnAbortReasons.lock()->itemTitles(),
            (std::vector<std::string>{"Focus mode is not working properly.",
                                      "I achieved what I wanted to too early.", "I have an emergency"}));
  EXPECT_EQ(seconds(), "00:10");
  EXPECT_FALSE(abortEnabled());
  EXPECT_FALSE(h->canClick("btnAbortFocus"));
  h->advance(1);
  EXPECT_EQ(seconds(), "00:09");
  // 1 + 8.999 puts the clock at 9.999 seconds, just short of the end. Nine whole ticks have
  // passed, so the label reads 10 - 9 = 1 and the button is still disabled; the last 0.001
  // completes the wait.
  h->advance(8.999);
  EXPECT_EQ(seconds(), "00:01");
  EXPECT_FALSE(abortEnabled());
  EXPECT_TRUE(secondsShown());
  h->advance(0.001);
  EXPECT_TRUE(abortEnabled());
  EXPECT_FALSE(secondsShown());
  EXPECT_TRUE(app::isFocusModeOn()) << "the wait alone ends nothing";
}

// The block runs 85.7 seconds before the screen opens and 10 more during the wait, 95.7 in all.
// The fraction is dropped, not rounded, so the row says 95 and not 96, and the timestamp is
// 09:01:35.
TEST_F(FocusEndingsTest, ABlockAbortedAfter95Point7SecondsRecordsNinetyFiveSeconds) {
  start();
  runBlock();
  h->advance(85.7);
  openAbortScreen();
  abortWith(0);
  EXPECT_FALSE(app::isFocusModeOn());
  EXPECT_EQ(app::focusBlock().state().isFocusTimeType, app::FocusModeTimeType::_NONE_);
  EXPECT_EQ(app::focusBlock().state().focusModeActualDurationPerformed, 95);
  EXPECT_FALSE(focusWindow()->isVisible());
  const auto log = h->debugLog();
  EXPECT_EQ(count("focus mode Aborted"), 1);
  EXPECT_EQ(log.back(), "Focus mode abort clicked with reason - Focus mode is not working properly.");
  const auto written = rows();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(fields(written[0]), (std::vector<std::string>{"focus mode abort", "focus block - Deep work", "95",
                                                          "", "", "2024-01-02 09:00:00", "", "",
                                                          "Focus mode is not working properly.", ""}));
  EXPECT_EQ(written[0].at("Timestamp"), "2024-01-02 09:01:35");
  // The completion questions may open a moment after the block ends, so time moves on before
  // checking that this reason did not bring them up.
  h->advance(1);
  EXPECT_FALSE(completionWindowVisible());
}

// Each reason with the pop-up's texts from the document: the record keeps the built-in reason;
// only finishing early leads to the completion questions; a meeting block names its application
// and, when finished, gets the life cycle's own row first.
TEST_F(FocusEndingsTest, EachReasonEndsTheBlockItsOwnWay) {
  // One way of ending a block: index picks the reason, meeting marks the block as a call,
  // questions tells whether the completion window must open, and logTypes lists the expected rows
  // in file order.
  struct Case {
    int index;
    bool meeting;
    bool questions;
    std::vector<std::string> logTypes;
  };
  // Finishing early (index 1) is the reason whose outcome depends on the meeting flag. An ordinary
  // block gets one abort row and the questions; a meeting gets two rows and no questions.
  const Case cases[] = {
      {0, false, false, {"focus mode abort"}},
      {1, false, true, {"focus mode abort"}},
      {2, false, false, {"focus mode abort"}},
      {0, true, false, {"focus mode abort"}},
      {1, true, false, {"focus block", "focus mode abort"}},
  };
  const char* builtIn[] = {"Focus mode is not working properly.", "I achieved what I wanted to too early.",
                           "I have an emergency"};
  for (const Case& c : cases) {
    SCOPED_TRACE("reason " + std::to_string(c.index) + (c.meeting ? " in a meeting" : ""));
    // Launching again for each case keeps the cases apart: the row list and the log counts below
    // are compared exactly, so a row or line left by the previous case would fail them.
    start();
    onMain([] {
      // The texts are planted before the abort screen is opened. The number given for the button's
      // text is not a string, so the built-in "Abort Focus" must stay, while the three reasons are
      // replaced.
      app::configjson["focusInfo"] = {{"abortingFocusModeInfo",
                                       {{"reasonsFirstText", "Broken"},
                                        {"reasonsSecondText", "Done early"},
                                        {"reasonsThirdText", "Emergency!"},
                                        {"buttonAbortFocusText", 7}}}};
    });
    runBlock();
    if (c.meeting) {
      onMain([] { app::focusBlock().markMeeting("Microsoft Teams.app"); });
      // The call goes on: the meeting's own end does not come first.
      sim::Machine m = h->machine();
      m.microphoneInUse = true;
      h->setMachine(m);
    }
    openAbortScreen();
    EXPECT_EQ(abortScreen().popUpBtnAbortReasons.lock()->itemTitles(),
              (std::vector<std::string>{"Broken", "Done early", "Emergency!"}));
    EXPECT_EQ(abortScreen().btnAbortFocus.lock()->title(), "Abort Focus") << "a number is no text";
    abortWith(c.index);
    // No time passes here; the call gives work that is already due a turn, so the completion
    // window has its chance to open before it is looked for.
    h->advance(0);
    EXPECT_FALSE(app::isFocusModeOn());
    EXPECT_EQ(completionWindowVisible(), c.questions);
    // After reasons 0 and 2 no meeting application may remain set. For reason 1 the second half of
    // the condition is false, so the expectation holds whatever the application is.
    EXPECT_FALSE(app::focusBlock().meetingApplication().has_value() && c.index != 1);
    EXPECT_EQ(count(std::string("Focus mode abort clicked with reason - ") + builtIn[c.index]), 1);
    const auto written = rows();
    std::vector<std::string> types;
    for (const Row& r : written) types.push_back(r.at("Log type"));
    EXPECT_EQ(types, c.logTypes);
    // The abort row is the last one in both shapes: the only row for most cases, and the second
    // for a meeting that was finished early, where the block's own row comes first.
    const Row& abortRow = written.back();
    EXPECT_EQ(abortRow.at("Abort reason"), builtIn[c.index]);
    EXPECT_EQ(abortRow.at("Work achieved"), c.meeting ? "Meeting using {Microsoft Teams.app}" : "");
    if (c.logTypes.size() == 2) {
      EXPECT_EQ(written[0].at("Work achieved"), "Meeting using {Microsoft Teams.app}");
      EXPECT_EQ(written[0].at("Activity"), "Deep work");
    }
  }
}

// Leaves the screen in two ways, by its Cancel button and by closing the window, and checks after
// each that the next showing starts again from ten seconds instead of going on from the old count.
TEST_F(FocusEndingsTest, CancelOrClosingTheWindowLeavesTheBlockAndTheNextShowingWaitsAfresh) {
  start();
  runBlock();
  openAbortScreen();
  h->advance(4);
  ASSERT_TRUE(h->click("btnCancel"));
  EXPECT_FALSE(focusWindow()->isVisible());
  EXPECT_TRUE(app::isFocusModeOn());

  openAbortScreen();
  EXPECT_EQ(seconds(), "00:10");
  h->advance(3);
  onMain([this] { EXPECT_TRUE(focusWindow()->performUserClose()); });
  // After three seconds the label reads 00:07. The tick after the close still takes it to 00:06
  // and then stops the countdown, so the remaining 19 seconds change nothing and the button is not
  // enabled behind a closed window.
  h->advance(20);
  EXPECT_EQ(seconds(), "00:06") << "the first tick after the close stops the wait";
  EXPECT_FALSE(abortEnabled());

  openAbortScreen();
  EXPECT_EQ(seconds(), "00:10");
  EXPECT_FALSE(abortEnabled());
  h->advance(app::kAbortFocusWaitSeconds);
  EXPECT_TRUE(abortEnabled());
  EXPECT_TRUE(app::isFocusModeOn());
  EXPECT_EQ(rows().size(), 0u);
  EXPECT_EQ(count("focus mode Aborted"), 0);
}

TEST_F(FocusEndingsTest, TheLaterOfTwoRunningTypesIsNamedAndABlockEndedMeanwhileOnlyClosesTheWindow) {
  start();
  onMain([] {
    app::arrFocusType.insert(
        app::arrFocusType.begin() + 1,
        app::readFocusType({{"name", os::Value::integer(3)}, {"isOn", os::Value::boolean(true)}}));
    // Both inserts go to position 1, so this one pushes the earlier entry to index 2. The order
    // becomes "Deep work", "Reading", then the type whose stored name is the integer 3, and all
    // three are on once the block runs. The screen takes the last one that is on, hence index 2
    // and an empty name.
    app::arrFocusType.insert(app::arrFocusType.begin() + 1,
                             app::focusTypeEntry{.name = "Reading", .isOn = true});
  });
  runBlock();
  onMain([] { app::showAbortingFocusModeVc(); });
  EXPECT_EQ(abortScreen().focusName, "") << "the last type on has no text name";
  EXPECT_EQ(abortScreen().focusIndex, 2);
  EXPECT_EQ(abortScreen().lblTitle.lock()->stringValue(), "Aborting Focus type - ");
  onMain([] { app::arrFocusType.erase(app::arrFocusType.begin() + 2); });
  onMain([] { app::showAbortingFocusModeVc(); });
  EXPECT_EQ(abortScreen().focusName, "Reading");

  h->advance(app::kAbortFocusWaitSeconds);
  // The block ends by itself while the screen waits.
  onMain([] {
    // With no type on, the abort click finds nothing to end. It must still close the window, but
    // write no row and no log line, since otherwise a block that had already ended would be
    // recorded as aborted.
    for (auto& entry : app::arrFocusType) entry.isOn = false;
  });
  ASSERT_TRUE(h->click("btnAbortFocus"));
  EXPECT_FALSE(focusWindow()->isVisible());
  EXPECT_EQ(rows().size(), 0u);
  EXPECT_EQ(count("focus mode Aborted"), 0);
  // The logged line ends with the chosen reason, so each line is searched for the common beginning
  // rather than compared with one full text.
  for (const auto& line : h->debugLog()) EXPECT_EQ(line.find("Focus mode abort clicked"), std::string::npos);
}

// Answers holding commas, quotes and a line feed are written as typed and read back whole.
TEST_F(FocusEndingsTest, TheCompletionAnswersSurviveAReadBack) {
  start();
  runBlock("Ship it, finally");
  // 600.4 seconds plus the ten-second wait make 610.4, recorded as 610. The 30 seconds spent on
  // the answers are not part of the duration but do move the timestamp: 640.4 seconds after
  // 09:00:00 is 09:10:40.
  h->advance(600.4);
  openAbortScreen();
  abortWith(1);
  h->advance(0);
  ASSERT_TRUE(completionWindowVisible());
  auto& done = *app::focusCompletedVcObj();
  ui::Window* window = app::endingFocusWindowControllerObj->window();
  EXPECT_EQ(window->contentViewController(), app::focusCompletedVcObj());
  // The completion window has no close button, so the user leaves it by way of its own controls.
  EXPECT_EQ(window->styleMask() & ui::StyleMask::closable, 0u);
  EXPECT_EQ(done.currentFocusModeName, "Deep work");
  EXPECT_EQ(done.lblTitle.lock()->stringValue(), "You did it!");
  EXPECT_EQ(done.lblSubTitle.lock()->stringValue(),
            "You have successfully completed the focus block - Deep work");
  EXPECT_EQ(done.textViewIntention->string(), "Ship it, finally");
  EXPECT_EQ(done.btnTakeBreak.lock()->title(), "Take a 5 minute break");

  const std::string achieved = "Chapters 1, 2 and 3\nand the \"summary\", too";
  const std::string distractions = "Mail, twice,\nthen chat";
  ASSERT_TRUE(h->type("textViewAchieve", achieved));
  ASSERT_TRUE(h->type("textViewDistractions", distractions));
  h->advance(30);
  ASSERT_TRUE(h->click("btnTakeBreak"));
  EXPECT_FALSE(window->isVisible());
  const auto written = rows();
  // Finishing early gives two rows: the abort row, written at the click, and the block's row,
  // written once the questions are answered. The second carries the answers.
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(fields(written[1]),
            (std::vector<std::string>{"focus block", "Deep work", "610", "", "", "2024-01-02 09:00:00",
                                      achieved, distractions, "", ""}));
  EXPECT_EQ(written[1].at("Timestamp"), "2024-01-02 09:10:40");
  EXPECT_EQ(count("pomodoro mode Finished"), 0);
  // Goes one second past the point at which an offer would come, so a count of 0 means that none
  // was scheduled, not that it is still pending.
  h->advance(app::kPomodoroOfferAfterAnswers + 1);
  EXPECT_EQ(count("Initiating Auto Pomodoro Mode View."), 0) << "no offer after an ordinary block";
}

TEST_F(FocusEndingsTest, ASecondBlockShowsEmptyAnswersItsOwnIntentionAndWritesEmptyColumns) {
  start();
  runBlock("First intention");
  h->advance(60);
  onMain([] { app::appdelegate()->focusModeFinished(false); });
  h->advance(0);
  ASSERT_TRUE(h->type("textViewAchieve", "typed, then left"));
  // The placeholder appears twice on purpose: each occurrence must be replaced, not just the
  // first. The type is renamed further down, so the second block's subtitle also shows that the
  // name is read afresh.
  onMain([] { app::focusCompletedVcObj()->subTitleText = "<FOCUSTYPE> done: <FOCUSTYPE>!"; });
  // Closing the window from code, without the button, writes no row for the first block. That is
  // why the file holds a single row at the end, starting at 09:01:00 when the second block began.
  onMain([] { app::endingFocusWindowControllerObj->close(); });

  onMain([] { app::arrFocusType.front().name = "Writing"; });
  runBlock("Second intention");
  h->advance(120);
  onMain([] { app::appdelegate()->focusModeFinished(false); });
  h->advance(0);
  ASSERT_TRUE(completionWindowVisible());
  auto& done = *app::focusCompletedVcObj();
  EXPECT_EQ(done.textViewAchieve->string(), "");
  EXPECT_EQ(done.textViewDistractions->string(), "");
  EXPECT_EQ(done.textViewIntention->string(), "Second intention");
  EXPECT_EQ(done.lblSubTitle.lock()->stringValue(), "Writing done: Writing!");
  ASSERT_TRUE(h->click("btnTakeBreak"));
  const auto written = rows();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(fields(written[0]), (std::vector<std::string>{"focus block", "Writing", "120", "", "",
                                                          "2024-01-02 09:01:00", "", "", "", ""}));
}

TEST_F(FocusEndingsTest, APomodoroBlocksAnswersOfferThePomodoroWindowThreeHundredSecondsLater) {
  start();
  runBlock("Inbox", 25, true);
  // Its length ends it.
  h->advance(1500);
  h->advance(0);
  // An offer still pending from earlier is replaced: one offer at a time.
  onMain([] { app::appdelegate()->schedulePomodoroOffer(100); });
  ASSERT_TRUE(h->click("btnTakeBreak"));
  EXPECT_EQ(count("pomodoro mode Finished"), 1);
  // This passes the 100-second mark of the earlier offer, so a count of 0 shows that it was
  // replaced and did not merely come first. The new offer arrives at exactly 300 seconds after the
  // answers.
  h->advance(299.999);
  EXPECT_EQ(count("Initiating Auto Pomodoro Mode View."), 0);
  h->advance(0.001);
  EXPECT_EQ(count("Initiating Auto Pomodoro Mode View."), 1);
  EXPECT_TRUE(app::pomodoroWindowControllerObj()->window()->isVisible());
}

TEST_F(FocusEndingsTest, ANewBlockRecordsTheUnansweredOneAndClosesItsWindow) {
  start();
  EXPECT_FALSE(app::focusCompletedVcObj()->recordUnansweredBlock()) << "nothing shows";
  runBlock("Inbox", 25);
  h->advance(90);
  onMain([] { app::appdelegate()->focusModeFinished(false); });
  h->advance(0);
  ASSERT_TRUE(h->type("textViewAchieve", "never sent"));
  bool wrote = false;
  onMain([&] { wrote = app::focusCompletedVcObj()->recordUnansweredBlock(); });
  EXPECT_TRUE(wrote);
  EXPECT_FALSE(completionWindowVisible());
  const auto written = rows();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(fields(written[0]),
            (std::vector<std::string>{"focus block", "Deep work", "90", "", "", "2024-01-02 09:00:00",
                                      "25 of Deep work", "", "", ""}));
  // The first call closed the window, so a second one finds nothing showing, returns false and
  // adds no row. A block can thus not be recorded twice this way.
  onMain([&] { wrote = app::focusCompletedVcObj()->recordUnansweredBlock(); });
  EXPECT_FALSE(wrote);
  EXPECT_EQ(rows().size(), 1u);
}

class DiscourageSheetTest : public FocusEndingsTest {
 protected:
  // A sheet still up when the program ends keeps itself and its window alive (each holds the
  // other until the dismissal), which the next start in this process would leak.
  void TearDown() override {
    if (!h || !h->isRunning()) return;
    onMain([] {
      if (app::discourageDefaultFocusVcObj) app::discourageDefaultFocusVcObj->dismiss();
    });
  }
  // Dereferences the global directly, so one of the present helpers must have run first. sheetUp()
  // tests for null itself and can be called earlier.
  app::discourageDefaultFocusVc& sheet() { return *app::discourageDefaultFocusVcObj; }
  // The default type's index in the repaired list: the last.
  static int64_t defaultIndex() { return static_cast<int64_t>(app::arrFocusType.size()) - 1; }
  // As the start screen does for the default type.
  void presentOnStartWindow() {
    onMain([] {
      app::showStartingFocusMode(defaultIndex(), app::kDefaultFocusTypeName);
      auto screen = app::getDiscourageDefaultFocusVcObject();
      app::startingFocusModeVcObj()->presentAsSheet(screen);
      screen->resetData();
    });
  }
  // As the Pomodoro window's "Let's do it" does with the default type chosen.
  void presentOnPomodoroWindow() {
    // Brings the Pomodoro window up by hand in the state a user would find it. The type list is
    // refilled before the selection because defaultIndex() counts positions in the current list,
    // and the pop-up must hold the same entries.
    onMain([] {
      auto wc = app::pomodoroWindowControllerObj();
      auto screen = app::pomodoroVcObj();
      wc->setContentViewController(screen);
      wc->showWindow();
      app::isPomodoroWindowLodded = true;
      screen->reFillFocusTypeList();
      screen->popUpBtnFocusType->selectItem(static_cast<int>(defaultIndex()));
    });
    ASSERT_TRUE(h->click("btnLetsDoIt"));
  }
  bool sheetUp() {
    return app::discourageDefaultFocusVcObj && app::discourageDefaultFocusVcObj->sheetWindow();
  }
  // Which of the controls that change show: lblTimer, btnCancel, lblCancel, btnShutUp, lblShutUp.
  std::vector<bool> shown() {
    // The tests meet two patterns: while asking, all but the timer show {false, true, true, true,
    // true}; while waiting, the timer alone shows {true, false, false, false, false}.
    auto& s = sheet();
    return {!s.lblTimer.lock()->isHidden(), !s.btnCancel.lock()->isHidden(), !s.lblCancel.lock()->isHidden(),
            !s.btnShutUp.lock()->isHidden(), !s.lblShutUp.lock()->isHidden()};
  }
  std::string title() { return sheet().lblTitle.lock()->stringValue(); }
};

TEST_F(DiscourageSheetTest, GivingUpOnTheStartWindowClosesIt) {
  start();
  presentOnStartWindow();
  ASSERT_TRUE(sheetUp());
  EXPECT_TRUE(app::isDiscourageDefaultFocusVcVisible);
  EXPECT_EQ(sheet().sheetWindow()->sheetParent(), focusWindow());
  EXPECT_EQ(title(),
            "Are you sure? It's pretty easy to get distracted without using a more restrictive focus mode");
  EXPECT_EQ(sheet().lblCancel.lock()->stringValue(), "Bah I guess you're right - CANCEL!");
  EXPECT_EQ(sheet().lblShutUp.lock()->stringValue(), "Shutup I know what I'm doing");
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, true, true, true}));
  // The status item is ignored while the sheet shows.
  ASSERT_TRUE(h->clickStatusItem());
  // The click itself is delivered, so clickStatusItem() returns true; that it was ignored shows in
  // no menu having been opened.
  EXPECT_EQ(app::appdelegate()->statusBarMenu, nullptr);

  ASSERT_TRUE(h->click("btnCancel"));
  EXPECT_FALSE(sheetUp());
  EXPECT_FALSE(app::isDiscourageDefaultFocusVcVisible);
  EXPECT_FALSE(focusWindow()->isVisible());
  EXPECT_FALSE(app::isFocusModeOn());
}

TEST_F(DiscourageSheetTest, InsistingWaitsFiveSecondsThenLeavesTheStartWindowOpen) {
  start();
  presentOnStartWindow();
  ASSERT_TRUE(h->click("btnShutUp"));
  EXPECT_EQ(title(), "Ok good luck! (You'll need it \U0001F605)");
  EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false, false}));
  EXPECT_FALSE(h->canClick("btnCancel"));
  // During the wait neither Cancel nor closing the window gets the user out: the close request is
  // refused and the sheet stays until the countdown ends.
  onMain([this] { EXPECT_FALSE(sheet().sheetWindow()->performUserClose()); });
  EXPECT_EQ(sheet().lblTimer.lock()->stringValue(), "00:05");
  h->advance(1);
  EXPECT_EQ(sheet().lblTimer.lock()->stringValue(), "00:04");
  h->advance(3.999);
  EXPECT_TRUE(sheetUp());
  EXPECT_EQ(sheet().lblTimer.lock()->stringValue(), "00:01");
  h->advance(0.001);
  EXPECT_FALSE(sheetUp());
  EXPECT_FALSE(app::isDiscourageDefaultFocusVcVisible);
  EXPECT_TRUE(focusWindow()->isVisible());
  EXPECT_EQ(focusWindow()->contentViewController(), app::startingFocusModeVcObj());
  EXPECT_FALSE(app::isFocusModeOn()) << "the user starts the block on the start screen";

  // Presenting the sheet again after a finished wait must bring back the question and both
  // choices, not the good-luck text and the timer left from last time.
  presentOnStartWindow();
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, true, true, true}));
  EXPECT_EQ(title(),
            "Are you sure? It's pretty easy to get distracted without using a more restrictive focus mode");
}

TEST_F(DiscourageSheetTest, OnThePomodoroWindowInsistingStartsThePomodoroBlockAndGivingUpStartsNothing) {
  start();
  presentOnPomodoroWindow();
  ui::Window* pomodoro = app::pomodoroWindowControllerObj()->window();
  ASSERT_TRUE(sheetUp());
  EXPECT_EQ(sheet().sheetWindow()->sheetParent(), pomodoro);
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, true, true, true})) << "the question and both choices";
  EXPECT_EQ(title(),
            "Are you sure? It's pretty easy to get distracted without using a more restrictive focus mode");
  ASSERT_TRUE(h->click("btnCancel"));
  EXPECT_FALSE(sheetUp());
  EXPECT_TRUE(pomodoro->isVisible());
  // Ten seconds outlast the five-second wait, so this would catch a countdown that had been
  // started or left running by Cancel. Unlike the start window, the Pomodoro window stays open
  // after giving up.
  h->advance(10);
  EXPECT_FALSE(app::isFocusModeOn());

  presentOnPomodoroWindow();
  ASSERT_TRUE(h->click("btnShutUp"));
  // Between ticks: a sum of fractional advances need not land on a tick exactly.
  h->advance(4.5);
  EXPECT_EQ(sheet().lblTimer.lock()->stringValue(), "00:01");
  EXPECT_FALSE(app::isFocusModeOn());
  h->advance(0.5);
  EXPECT_FALSE(sheetUp());
  EXPECT_TRUE(app::isFocusModeOn());
  EXPECT_EQ(app::arrFocusType.back().isOn, true) << "the default type";
  EXPECT_TRUE(app::isFocusModeStartedFromPomodoroMode);
}

// A cover (here the break's start screen at 09:50) ends the sheet as its Cancel does, also during
// the wait, which then starts nothing, under the cover or after it.
TEST_F(DiscourageSheetTest, ACoverEndsTheSheetAndNoBlockStartsUnderIt) {
  struct Case {
    const char* what;
    bool onPomodoroWindow;
    bool insisted;
  };
  for (const Case& c :
       {Case{"asking, on the start window", false, false}, Case{"waiting, on the start window", false, true},
        Case{"waiting, on the Pomodoro window", true, true}}) {
    SCOPED_TRACE(c.what);
    start();
    // Three seconds before the break is less than the five-second wait, so in the insisting cases
    // the cover arrives while the countdown runs. It would have ended at about 09:50:02, which the
    // later advance of 30 seconds passes.
    ASSERT_TRUE(h->advanceTo("2024-01-02 09:49:57"));
    if (c.onPomodoroWindow)
      presentOnPomodoroWindow();
    else
      presentOnStartWindow();
    ASSERT_TRUE(sheetUp());
    if (c.insisted) {
      ASSERT_TRUE(h->click("btnShutUp"));
    }
    ASSERT_TRUE(h->advanceTo("2024-01-02 09:50:01"));
    ASSERT_EQ(app::currentState, app::CURRENTSTATE::_ACTIVITY_);
    EXPECT_FALSE(sheetUp());
    EXPECT_FALSE(app::isDiscourageDefaultFocusVcVisible);
    // The countdown itself must be stopped, not just hidden with its sheet, or its end would start
    // a Pomodoro block under the break screen.
    EXPECT_FALSE(sheet().countDown.isRunning());
    EXPECT_EQ(focusWindow()->isVisible(), false) << "giving up closes the start window";
    h->advance(30);
    EXPECT_FALSE(app::isFocusModeOn());
    EXPECT_EQ(count("pomodoro mode Started"), 0);
  }
}

TEST_F(DiscourageSheetTest, TheDocumentsTextsReplaceOnlyWhereTheyAreStrings) {
  start();
  onMain([] {
    // Strings replace the built-in texts one by one; the array and the false value are ignored, so
    // those two labels keep their defaults. One key, buttonShutUpText, sets both the label and the
    // button's title.
    app::configjson["focusInfo"] = {
        {"discourageDefaultFocusInfo",
         {{"title", "Sure?"}, {"titleGoodLuck", json::array()}, {"buttonShutUpText", "Go"}}},
        {"focusCompletedInfo", {{"title", "Done!"}, {"questionSecondText", false}}}};
  });
  presentOnStartWindow();
  EXPECT_EQ(title(), "Sure?");
  EXPECT_EQ(sheet().lblShutUp.lock()->stringValue(), "Go");
  EXPECT_EQ(sheet().btnShutUp.lock()->title(), "Go");
  EXPECT_EQ(sheet().lblCancel.lock()->stringValue(), "Bah I guess you're right - CANCEL!");
  ASSERT_TRUE(h->click("btnShutUp"));
  EXPECT_EQ(title(), "Ok good luck! (You'll need it \U0001F605)");

  // No block has ended in this test, so the questions have not been shown. Asking for the view is
  // what makes the labels available to the checks that follow.
  auto& done = *app::focusCompletedVcObj();
  (void)done.view();
  EXPECT_EQ(done.lblTitle.lock()->stringValue(), "Done!");
  EXPECT_EQ(done.lblQuestionSecond.lock()->stringValue(), "Any distractions?");
  EXPECT_EQ(done.lblQuestionFirst.lock()->stringValue(), "What did you achieve during this time?");
}

}  // namespace
