// Focus blocks on the simulated machine: the start screen reached from the status menu, its
// fields, the length timer, each way a block ends with its row, and the status button.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/controls/commonWindowController.h"
#include "app/focus/discourageDefaultFocusVc.h"
#include "app/focus/enforcement.h"
#include "app/focus/focusCompletedVc.h"
#include "app/focus/focus_types.h"
#include "app/focus/startingFocusModeVc.h"
#include "app/preferences/focusPreferencesVc.h"
#include "app/preferences/preferencesWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/formatting.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/value.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/color.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;
using support::at;

// Deep work first, then the two types start-up adds.
os::Value deepWork() {
  // The first block allows one application and every site, so a run of this type arms the
  // allowed-applications check. The colour is stored with a leading "#", which the status button's
  // colour string lacks. There is no "isOn" entry, so the type goes in without an on mark.
  return os::Value::array(
      {os::Value::dict({{"name", os::Value::string("Deep work")},
                        {"color", os::Value::string("#3C96D0")},
                        {"appsArray", os::Value::array({os::Value::string("/Applications/Editor.app")})},
                        {"urlsArray", os::Value::array()},
                        {"isAllowedAllApps", os::Value::boolean(false)},
                        {"isAllowedAllUrls", os::Value::boolean(true)}})});
}

// Splits a statistics row at its commas, with no notion of quoting. An empty row gives no fields
// at all.
std::vector<std::string> fields(const std::string& row) {
  std::vector<std::string> out;
  std::stringstream in(row);
  for (std::string f; std::getline(in, f, ',');) out.push_back(f);
  // getline yields nothing after a final comma, so the last empty field is added by hand: "a,b,,"
  // reads as "a", "b", "" and gets a fourth, empty one. Without this, a row with its last answers
  // empty would count ten fields instead of eleven.
  if (!row.empty() && row.back() == ',') out.emplace_back();
  return out;
}

// Each test launches the application itself through start() or launchUsedBefore(), some of them
// several times in a loop. The loops count log lines and rows from scratch after each launch, so a
// test must take what it needs from one launch before the next.
class FocusBlockTest : public support::DayOfUseTest {
 protected:
  // The default clock of 14:15:00 is what the expected texts are worked out from: 20 minutes end
  // at 02:35 PM, 25 at 02:40 PM, 90 at 03:45 PM. Changing it means changing those texts and the
  // rows' dates. Deep work goes into the defaults in the launch's callback and is found at index 0
  // afterwards.
  void start(const char* when = "2024-01-01 14:15:00") {
    launchUsedBefore({.start = when},
                     support::daySettings(json::array({support::habitJson("Water", 60)}), json::array(),
                                          json::array({support::habitJson("Walk", 30)})),
                     "2024-01-01 07:30:00", [](support::Harness& m) {
                       m.defaults().set(app::kUserdefaultsArrFocusTypes, deepWork());
                     });
  }
  // The start screen for the type of the status menu's row `row`.
  app::startingFocusModeVc& openStartScreen(int row) {
    // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and this
    // method has to return a reference. After a failed click the caller still gets the controller,
    // so tests that depend on the window check startScreenShows() themselves.
    EXPECT_TRUE(h->clickStatusItem());
    EXPECT_TRUE(h->click("btnFocusRow" + std::to_string(row)));
    return *app::startingFocusModeVcObj();
  }
  // The order of the tests matters: the controller may still be null, and window() is asked for
  // only once the window is known to be loaded, so that asking about visibility touches no
  // unloaded window.
  static bool visible(const std::shared_ptr<app::commonWindowController>& wc) {
    return wc && wc->isWindowLoaded() && wc->window()->isVisible();
  }
  static bool completionShows() { return visible(app::endingFocusWindowControllerObj); }
  static bool startScreenShows() { return visible(app::startingFocusWindowControllerObj()); }
  // Counts the timers still live under a label, so 1 means armed exactly once and 0 means that the
  // end of the block left none behind.
  size_t timers(const char* label) { return h->host().virtualExecutor().liveTimerCount(label); }
  ui::StatusBarButton& statusButton() { return *app::appdelegate()->statusbutton; }
  // Reads the saved list in the defaults and not app::arrFocusType, so it tells whether a change
  // was saved. It is empty when there is no list, when the index is past its end or when the entry
  // has no "isOn", which keeps "never saved" apart from a saved false.
  std::optional<bool> storedIsOn(size_t index) {
    auto stored = h->defaults().array(app::kUserdefaultsArrFocusTypes);
    if (!stored || index >= stored->size()) return std::nullopt;
    const os::Value* on = (*stored)[index].find("isOn");
    return on ? on->asBool() : std::nullopt;
  }
};

// Follows one block from typed length to completion window: 1 hour and 30 minutes make 90 minutes,
// so a start at 14:15 ends at 15:45, 5400 seconds later. The first half checks what the start
// sets, the second that the end undoes it, apart from what the completion screen still needs.
TEST_F(FocusBlockTest, AnHourAndAHalfFromTheStartScreenEndsOnTimeWithTheCompletionWindow) {
  start();
  auto& screen = openStartScreen(0);
  ASSERT_TRUE(startScreenShows());
  EXPECT_EQ(screen.lblTitle.lock()->stringValue(), "Starting Focus type - Deep work");
  ASSERT_TRUE(h->type("textFieldHourValue", "001"));
  ASSERT_TRUE(h->type("textFieldMinutesValue", "30"));
  ASSERT_TRUE(h->type("textViewQuestion", "Draft the quarterly report"));
  ASSERT_TRUE(h->click("btnStartFocus"));

  EXPECT_FALSE(startScreenShows());
  EXPECT_EQ(count("focus mode Started until - 03:45 PM"), 1);
  EXPECT_EQ(app::focusBlock().state().focusModeMinutesToPerform, 90);
  EXPECT_EQ(app::focusBlock().state().startFocusModeTime, at("2024-01-01 14:15:00"));
  EXPECT_EQ(app::focusBlock().state().endFocusModeTime, at("2024-01-01 15:45:00"));
  EXPECT_EQ(app::focusBlock().state().isFocusTimeType, app::FocusModeTimeType::_END_TIME_);
  EXPECT_EQ(app::whatToAchieveInFocusBlock, "Draft the quarterly report");
  EXPECT_FALSE(app::isFocusModeStartedFromPomodoroMode);
  EXPECT_EQ(app::runningFocusTypeIndex(), std::optional<size_t>(0));
  EXPECT_EQ(storedIsOn(0), std::optional<bool>(true)) << "the start saves the list";
  EXPECT_EQ(app::focusBlock().state().allowAppsPath, std::vector<std::string>{"/Applications/Editor.app"});
  EXPECT_FALSE(app::focusBlock().state().isAllowedAllAppsInFocus);
  EXPECT_TRUE(app::focusBlock().state().isAllowedAllUrlsInFocus);
  EXPECT_EQ(timers(app::kFocusLengthTimerLabel), 1u);
  EXPECT_EQ(timers(app::kAllowedAppsTimerLabel), 1u);
  EXPECT_EQ(statusButton().title(), "FOCUS");
  ASSERT_TRUE(statusButton().layer() && statusButton().layer()->backgroundColor);
  EXPECT_EQ(app::getColorString(*statusButton().layer()->backgroundColor), "3C96D0");

  // Stops a tenth of a second short of 90 * 60 = 5400 seconds, then takes the last tenth, so that
  // a timer that is early or late by more than that shows up.
  h->advance(5399.9);
  EXPECT_TRUE(app::isFocusModeOn());
  EXPECT_EQ(count("focus mode finished"), 0);
  h->advance(0.1);
  EXPECT_EQ(count("focus mode finished"), 1);
  EXPECT_FALSE(app::isFocusModeOn());
  EXPECT_EQ(app::focusBlock().state().focusModeActualDurationPerformed, 5400);
  EXPECT_EQ(app::focusBlock().state().isFocusTimeType, app::FocusModeTimeType::_NONE_);
  EXPECT_FALSE(app::focusBlock().state().endFocusModeTime);
  EXPECT_EQ(app::focusBlock().state().startFocusModeTime, at("2024-01-01 14:15:00"))
      << "kept for the completion row";
  EXPECT_EQ(timers(app::kFocusLengthTimerLabel), 0u);
  EXPECT_EQ(timers(app::kAllowedAppsTimerLabel), 0u);
  EXPECT_EQ(statusButton().title(), "");
  EXPECT_EQ(statusButton().layer()->backgroundColor, ui::Color::clear());
  ASSERT_TRUE(completionShows());
  EXPECT_EQ(app::endingFocusWindowControllerObj->window()->contentViewController(),
            app::focusCompletedVcObj());
  // The window cannot simply be closed, because the row is still unwritten at this point and
  // depends on the completion screen.
  EXPECT_FALSE(app::endingFocusWindowControllerObj->window()->isClosable());
  EXPECT_TRUE(h->statisticsRows().empty()) << "the completion screen writes the row";
  // A saved "isOn" of true therefore does not mean that a block is running; app::isFocusModeOn()
  // is what tells that here.
  EXPECT_EQ(storedIsOn(0), std::optional<bool>(true)) << "the end does not save";
}

// Every edit leaves a field at two digits within its bounds, and Start needs a length.
TEST_F(FocusBlockTest, TheNumberFieldsKeepTwoDigitsWithinTwelveHoursAndFiftyNineMinutes) {
  start();
  openStartScreen(0);
  struct Case {
    const char* field;
    const char* typed;
    const char* shown;
  };
  // The rows share one screen and run in order, each typed over what the row before left. The text
  // is read as a number and then bounded, not cut to its last digits: "012" is 12, but "123" is
  // 123 and becomes 59, not 23. Text after the digits is dropped, text without digits is 0, and a
  // number too long for 64 bits still ends at the upper bound.
  const Case cases[] = {
      {"textFieldMinutesValue", "75", "59"},
      {"textFieldHourValue", "30", "12"},
      {"textFieldHourValue", "-3", "12"},
      {"textFieldMinutesValue", "-45", "59"},
      {"textFieldMinutesValue", "-0", "00"},
      // Typing into "00" shifts the digits in from the right.
      {"textFieldHourValue", "001", "01"},
      {"textFieldHourValue", "012", "12"},
      {"textFieldMinutesValue", "7", "07"},
      {"textFieldMinutesValue", "123", "59"},
      {"textFieldMinutesValue", "99999999999999999999999", "59"},
      {"textFieldMinutesValue", "4x", "04"},
      {"textFieldMinutesValue", "abc", "00"},
      {"textFieldHourValue", "", "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- \"" + c.typed + "\"");
    ASSERT_TRUE(h->type(c.field, c.typed));
    EXPECT_EQ(h->find<ui::TextField>(c.field)->stringValue(), c.shown);
  }

  // Looks the button up anew at each call, so each check sees its state after the latest edit.
  auto startButton = [&] { return h->find<ui::Button>("btnStartFocus"); };
  // Start is enabled as soon as either field is above zero: 0:00 is off, 2:00 on, 0:00 off again,
  // and 0:01 on. The last one is then started, to show that a single minute is a valid length.
  ASSERT_TRUE(h->type("textFieldHourValue", "0"));
  ASSERT_TRUE(h->type("textFieldMinutesValue", "0"));
  EXPECT_FALSE(startButton()->isEnabled());
  ASSERT_TRUE(h->type("textFieldHourValue", "2"));
  EXPECT_TRUE(startButton()->isEnabled());
  ASSERT_TRUE(h->type("textFieldHourValue", "0"));
  EXPECT_FALSE(startButton()->isEnabled());
  ASSERT_TRUE(h->type("textFieldMinutesValue", "1"));
  EXPECT_TRUE(startButton()->isEnabled());
  ASSERT_TRUE(h->click("btnStartFocus"));
  EXPECT_EQ(app::focusBlock().state().focusModeMinutesToPerform, 1);
}

TEST_F(FocusBlockTest, EachShowingStartsAtTwentyMinutesWithAnEmptyIntention) {
  start();
  openStartScreen(0);
  ASSERT_TRUE(h->type("textFieldHourValue", "3"));
  ASSERT_TRUE(h->type("textViewQuestion", "Yesterday's plan"));
  ASSERT_TRUE(h->driver().close("startingFocusModeVc").empty());
  EXPECT_FALSE(app::isFocusModeOn()) << "closing the window starts nothing";

  // The second showing must have dropped the 3 hours and the old intention. The block started from
  // it, with nothing typed, runs 20 * 60 = 1200 seconds, which shows that the fields' initial
  // texts are also the values used.
  auto& screen = openStartScreen(0);
  EXPECT_EQ(screen.textFieldHourValue.lock()->stringValue(), "00");
  EXPECT_EQ(screen.textFieldMinutesValue.lock()->stringValue(), "20");
  EXPECT_EQ(screen.textViewQuestion->string(), "");
  ASSERT_TRUE(h->click("btnStartFocus"));
  EXPECT_EQ(count("focus mode Started until - 02:35 PM"), 1);
  EXPECT_EQ(app::whatToAchieveInFocusBlock, "");
  h->advance(1199);
  EXPECT_TRUE(app::isFocusModeOn());
  h->advance(1);
  EXPECT_FALSE(app::isFocusModeOn());
}

// Where the workspace does not see every application in front (a Wayland session's native ones),
// the start screen says so once a run, between the intention's box and Start; where it sees
// every one it never does.
TEST_F(FocusBlockTest, TheStartScreenSaysOnceWhatTheBlockCannotSee) {
  for (bool seesEvery : {false, true}) {
    SCOPED_TRACE(seesEvery ? "sees every application" : "does not");
    launchUsedBefore({.start = "2024-01-01 14:15:00"},
                     support::daySettings(json::array({support::habitJson("Water", 60)}), json::array(),
                                          json::array({support::habitJson("Walk", 30)})),
                     "2024-01-01 07:30:00", [&](support::Harness& m) {
                       m.defaults().set(app::kUserdefaultsArrFocusTypes, deepWork());
                       // Set before the start screen is first opened, since the note's one showing
                       // is decided there.
                       m.host().setSeesEveryApplication(seesEvery);
                     });
    openStartScreen(0);
    ui::View* note = h->find("lblUnseenApplications");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->isHidden(), seesEvery);
    if (!seesEvery) {
      // The y axis grows upwards here, so "above Start" means that the note's lower edge is not
      // below the button's upper edge. All three frames are taken in window coordinates, as the
      // views need not share a parent.
      const ui::Rect n = note->frameInWindow(), box = h->find("scrollViewQuestion")->frameInWindow(),
                     start = h->find("btnStartFocus")->frameInWindow();
      const ui::Size window = note->window()->frame().size;
      EXPECT_TRUE(n.minX() >= 0 && n.minY() >= 0 && n.maxX() <= window.width && n.maxY() <= window.height);
      EXPECT_LE(start.maxY(), n.minY()) << "above Start";
      EXPECT_LE(n.maxY(), box.minY()) << "below the intention's box";
      EXPECT_NE(h->find<ui::TextField>("lblUnseenApplications")->stringValue().find("Wayland"),
                std::string::npos);
    }
    ASSERT_TRUE(h->click("btnStartFocus"));
    // Runs out the untouched 20 minutes, so the second opening belongs to a later block of the
    // same run. From there both passes expect the same: the note hidden and the box at its full
    // height.
    h->advance(1200);
    ASSERT_FALSE(app::isFocusModeOn());
    openStartScreen(0);
    EXPECT_TRUE(h->find("lblUnseenApplications")->isHidden()) << "said once";
    EXPECT_EQ(h->find("scrollViewQuestion")->frame().height(), 116) << "the box has its room back";
  }
}

// The default type is the last of the list, after the stored types and the meetings' one. Opening
// an ordinary type first shows that the sheet's controller is not made merely by showing the start
// screen.
TEST_F(FocusBlockTest, TheDefaultTypeFirstPresentsTheDiscouragementSheet) {
  start();
  auto& screen = openStartScreen(0);
  EXPECT_FALSE(app::discourageDefaultFocusVcObj) << "made only for the default type";
  ASSERT_TRUE(h->driver().close("startingFocusModeVc").empty());
  openStartScreen(static_cast<int>(app::arrFocusType.size()) - 1);
  ASSERT_TRUE(app::discourageDefaultFocusVcObj);
  EXPECT_EQ(app::discourageDefaultFocusVcObj->presentingViewController(), &screen);
  ui::Window* sheet = app::discourageDefaultFocusVcObj->sheetWindow();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(app::startingFocusWindowControllerObj()->window()->attachedSheet(), sheet);
  // A presented sheet and its window hold each other until it is dismissed.
  onMain([] { app::discourageDefaultFocusVcObj->dismiss(); });
}

// The section is replaced after the launch and before the screen opens, so the texts must be read
// at the showing. Both <FOCUSTYPE> marks are filled in. "hoursText" holds the number 3, not a
// text, and falls back to the built-in "hours", just as the keys left out fall back to theirs.
TEST_F(FocusBlockTest, TextsComeFromTheStartScreensSectionWhereTheyAreTexts) {
  start();
  onMain([] {
    app::configjson = {{"focusInfo",
                        {{"startingFocusModeInfo",
                          {{"title", "Focus on <FOCUSTYPE>, <FOCUSTYPE>!"},
                           {"buttonStartFocusText", "Go"},
                           {"hoursText", 3},
                           {"minutesText", "min"}}}}}};
  });
  auto& screen = openStartScreen(0);
  EXPECT_EQ(screen.lblTitle.lock()->stringValue(), "Focus on Deep work, Deep work!");
  EXPECT_EQ(screen.btnStartFocus.lock()->title(), "Go");
  EXPECT_EQ(screen.lblHour.lock()->stringValue(), "hours");
  EXPECT_EQ(screen.lblMinute.lock()->stringValue(), "min");
  EXPECT_EQ(screen.lblHowMuchTime.lock()->stringValue(), "How much time to focus for:");
  EXPECT_EQ(screen.lblQuestion.lock()->stringValue(), "What do you plan to achieve during this focus block?");
}

// A block whose completion questions wait when the next one starts gets its row first.
TEST_F(FocusBlockTest, StartingWhileTheCompletionWindowWaitsWritesTheUnansweredRow) {
  start();
  openStartScreen(0);
  ASSERT_TRUE(h->click("btnStartFocus"));
  // The block ends at 14:35:00 and the questions wait 60 seconds more. The row's date is the
  // moment it is written, 14:36:00, while its duration stays at the 1200 seconds performed.
  h->advance(1200);
  ASSERT_TRUE(completionShows());
  h->advance(60);
  openStartScreen(1);
  ASSERT_TRUE(h->type("textFieldMinutesValue", "45"));
  // Opening the screen and typing 45 must write nothing; only Start does. The row has to be made
  // before the new block's values replace the old ones, or it would say 45 minutes and the second
  // type's name.
  EXPECT_TRUE(h->statisticsRows().empty());
  ASSERT_TRUE(h->click("btnStartFocus"));

  EXPECT_FALSE(completionShows());
  auto rows = h->statisticsRows();
  ASSERT_EQ(rows.size(), 1u);
  auto f = fields(rows[0]);
  ASSERT_EQ(f.size(), 11u) << rows[0];
  EXPECT_EQ(f[0], "focus block");
  EXPECT_EQ(f[1], "2024-01-01 14:36:00");
  EXPECT_EQ(f[3], "1200");
  EXPECT_EQ(f[4] + f[5], "");
  EXPECT_EQ(f[6], "2024-01-01 14:15:00");
  EXPECT_EQ(f[7], "20 of " + f[2]) << "the last block's planned minutes and name";
  EXPECT_EQ(f[8] + f[9] + f[10], "");
  EXPECT_EQ(app::runningFocusTypeIndex(), std::optional<size_t>(1));
  EXPECT_EQ(app::focusBlock().state().focusModeMinutesToPerform, 45);
}

// The start window is opened from windows above the normal level: the preferences, and the last
// block's questions while they wait. It comes up in front of them, its Start button free.
TEST_F(FocusBlockTest, TheStartWindowComesUpInFrontOfThePreferencesAndTheWaitingQuestions) {
  start();
  auto front = [] { return ui::Application::shared().visibleWindows().front(); };
  // Taken once and compared after both openings, so the test also relies on the start screen using
  // the same window each time.
  ui::Window* startWindow = app::startingFocusWindowControllerObj()->window();
  onMain([] { app::preferencesWindowControllerObj()->showOnTab(app::kFocusTabIndex); });
  onMain([] {
    // The cast is to a reference, so a controller of another type throws instead of giving a null
    // pointer. Selecting row 0 picks the type that the toggle button then opens the start screen
    // for.
    dynamic_cast<app::focusPreferencesVc&>(*app::focusPreferencesVcObj)
        .tblViewFocusType->selectRowIndexes({0});
  });
  ASSERT_TRUE(h->click("toggleButton"));
  ASSERT_TRUE(startScreenShows());
  EXPECT_TRUE(app::preferencesWindowControllerObj()->window()->isVisible());
  EXPECT_EQ(front(), startWindow);
  ASSERT_TRUE(h->click("btnStartFocus"));
  h->advance(1200);
  ASSERT_TRUE(completionShows());
  openStartScreen(1);
  EXPECT_EQ(front(), startWindow);
  EXPECT_TRUE(h->click("btnStartFocus"));
  EXPECT_FALSE(completionShows());
}

// The ends other than the length timer: a meeting's, the shut-off's and an abort.
TEST_F(FocusBlockTest, EachEndWritesItsOwnRowAndLeavesNoTypeOn) {
  struct Case {
    const char* what;
    bool meeting;
    enum { finish, shutOff, abort } end;
    const char* row;  // nullptr: none
  };
  // All the blocks start at 14:15:00 and are ended 95.7 seconds later. Fractions are dropped, so
  // the rows say 14:16:35 and 95. A meeting's row names its application in braces whichever way it
  // ended; the timed block was started with an empty intention and leaves that field empty.
  const Case cases[] = {
      {"a meeting's end", true, Case::finish,
       "focus block,2024-01-01 14:16:35,Meetings,95,,,2024-01-01 14:15:00,Meeting using {Microsoft "
       "Teams.app},,,"},
      {"a meeting block at the shut-off", true, Case::shutOff,
       "focus block,2024-01-01 14:16:35,Meetings,95,,,2024-01-01 14:15:00,Meeting using {Microsoft "
       "Teams.app},,,"},
      {"a timed block at the shut-off", false, Case::shutOff,
       "focus block,2024-01-01 14:16:35,Meetings,95,,,2024-01-01 14:15:00,,,,"},
      {"an abort of a timed block", false, Case::abort, nullptr},
      {"an abort of a meeting block", true, Case::abort, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    // Start-up adds the meetings' type and then the default one at the end of the list, so the
    // second last is "Meetings", whatever number of types was stored before them.
    const auto meetings = static_cast<int64_t>(app::arrFocusType.size()) - 2;
    onMain([&] {
      app::AppDelegate& d = *app::appdelegate();
      // The 25 minutes count only for the timed start, which announces 02:40 PM and arms the
      // length timer. The meeting path gets the same number but arms no length timer, as it ends
      // with the call.
      d.startFocusModeOfType(meetings, 25, "",
                             c.meeting ? app::FocusStartPath::meeting : app::FocusStartPath::startScreen);
      if (c.meeting) {
        app::focusBlock().markMeeting("Microsoft Teams.app");
      }
    });
    if (c.meeting) {
      // The call goes on: the meeting's own end does not come first.
      sim::Machine m = h->machine();
      m.microphoneInUse = true;
      h->setMachine(m);
    }
    EXPECT_EQ(count(c.meeting ? "focus mode Started until - " : "focus mode Started until - 02:40 PM"), 1);
    EXPECT_EQ(timers(app::kFocusLengthTimerLabel), c.meeting ? 0u : 1u);
    h->advance(95.7);
    onMain([&] {
      app::AppDelegate& d = *app::appdelegate();
      if (c.end == Case::abort) {
        d.focusModeAborted();
      } else {
        d.focusModeFinished(c.end == Case::shutOff);
      }
    });
    // The duration is worked out for an abort too, although an abort writes no row.
    EXPECT_EQ(app::focusBlock().state().focusModeActualDurationPerformed, 95);
    EXPECT_FALSE(app::isFocusModeOn());
    EXPECT_EQ(app::focusBlock().state().isFocusTimeType, app::FocusModeTimeType::_NONE_);
    EXPECT_EQ(timers(app::kFocusLengthTimerLabel), 0u);
    EXPECT_EQ(timers(app::kAllowedAppsTimerLabel), 0u);
    EXPECT_EQ(statusButton().title(), "");
    EXPECT_FALSE(completionShows());
    EXPECT_EQ(storedIsOn(static_cast<size_t>(meetings)), std::optional<bool>(true));
    auto rows = h->statisticsRows();
    if (c.row) {
      EXPECT_EQ(rows, std::vector<std::string>{c.row});
    } else {
      EXPECT_TRUE(rows.empty());
    }
    // A meeting block stays marked as one after its row; only an abort clears the mark.
    EXPECT_EQ(app::focusBlock().meetingApplication().has_value(), c.meeting && c.end != Case::abort);
    // Goes past the planned 25 minutes, at which a length timer left behind would fire. The count
    // then stays at the one finish asked for above, or at none after an abort.
    h->advance(25 * 60);
    EXPECT_EQ(count("focus mode finished"), c.end == Case::abort ? 0 : 1) << "the length timer ends nothing";
  }
}

// A length timer whose firing waits for the main queue while an abort runs there ends nothing:
// not the aborted block, not the one started right after it.
TEST_F(FocusBlockTest, ALengthTimerFiringDuringAnAbortEndsNothing) {
  for (bool startAgain : {false, true}) {
    SCOPED_TRACE(startAgain ? "a new block after the abort" : "the abort alone");
    start();
    onMain([] { app::appdelegate()->startFocusModeOfType(0, 20, "", app::FocusStartPath::startScreen); });
    h->advance(1199);
    onMain([&] {
      // The firing is handed to the main queue behind the abort.
      os::TimerRef length = h->host().virtualExecutor().liveTimer(app::kFocusLengthTimerLabel);
      // Firing the timer by hand inside a main-queue task puts its work behind this task. By the
      // time that work runs, the abort, and in the second pass the new start, are already done,
      // which is the overlap being tested.
      ASSERT_TRUE(length && length->fire());
      app::appdelegate()->focusModeAborted();
      if (startAgain) app::appdelegate()->startFocusModeOfType(0, 20, "", app::FocusStartPath::startScreen);
    });
    h->advance(1);
    EXPECT_EQ(count("focus mode Aborted"), 1);
    EXPECT_EQ(count("focus mode finished"), 0);
    EXPECT_FALSE(completionShows());
    EXPECT_EQ(app::isFocusModeOn(), startAgain);
    if (startAgain) {
      // The new block began at second 1199 of the old one and has already run for 1 second.
      // Another 1198 bring it to 1199, still on, and the next second ends it at its own 20
      // minutes, unmoved by the old timer.
      h->advance(1198);
      EXPECT_TRUE(app::isFocusModeOn());
      h->advance(1);
      EXPECT_EQ(count("focus mode finished"), 1);
    }
  }
}

// Fills the allow lists directly from a hand-made list of types, without starting a block. A and B
// are both on and the later one wins; C's "isOn" is the text "true", which does not count as on.
// B's applications include a number, which empties the whole list instead of dropping that one
// entry.
TEST_F(FocusBlockTest, AllowListsFollowTheRunningTypeAndReadOnlyTexts) {
  start();
  onMain([] {
    // As stored, with values of other kinds.
    app::arrFocusType = {
        app::readFocusType({{"name", os::Value::string("A")},
                            {"isOn", os::Value::boolean(true)},
                            {"appsArray", os::Value::array({os::Value::string("/Applications/A.app")})},
                            {"isAllowedAllUrls", os::Value::integer(1)}}),
        app::readFocusType({{"name", os::Value::string("B")},
                            {"isOn", os::Value::boolean(true)},
                            {"appsArray", os::Value::array({os::Value::string("/Applications/B.app"),
                                                            os::Value::integer(3)})},
                            {"urlsArray", os::Value::array({os::Value::string("example.org")})},
                            {"isAllowedAllApps", os::Value::boolean(true)}}),
        app::readFocusType({{"name", os::Value::string("C")}, {"isOn", os::Value::string("true")}}),
    };
    app::appdelegate()->fillAllowAppArray();
    app::appdelegate()->fillAllowUrlArray();
  });
  // B is the last one on; a list holding anything but texts counts as empty.
  EXPECT_EQ(app::runningFocusTypeName(), "B");
  EXPECT_TRUE(app::focusBlock().state().allowAppsPath.empty());
  EXPECT_TRUE(app::focusBlock().state().isAllowedAllAppsInFocus);
  EXPECT_EQ(app::focusBlock().state().allowUrl, std::vector<std::string>{"example.org"});
  EXPECT_FALSE(app::focusBlock().state().isAllowedAllUrlsInFocus);
  // With no type on, filling again must clear what B left: the flag allowing all applications goes
  // back to false and is not carried over from the last running type.
  onMain([] {
    for (auto& entry : app::arrFocusType) entry.isOn = false;
    app::appdelegate()->fillAllowAppArray();
  });
  EXPECT_TRUE(app::focusBlock().state().allowAppsPath.empty());
  EXPECT_FALSE(app::focusBlock().state().isAllowedAllAppsInFocus);
}

}  // namespace
