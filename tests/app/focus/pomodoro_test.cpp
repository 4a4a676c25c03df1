// The Pomodoro window on the simulated machine: its pop-up starts the type whose name was chosen,
// whatever entries without a name or with a repeated name stand before it; a user's close offers
// the window again, and a newer offer replaces a pending one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/commonWindowController.h"
#include "app/focus/focusCompletedVc.h"
#include "app/focus/focus_block.h"
#include "app/focus/pomodoroVc.h"
#include "app/focus/pomodoroWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/value.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;

// Sets the name and the color alone and leaves the other members at their defaults, so entries
// made with the same name are alike and can be told apart just by their place in the list.
app::focusTypeEntry named(const char* name) { return {.name = name, .color = "00FF00"}; }

class PomodoroTest : public support::DayOfUseTest {
 protected:
  // Launches at noon on 2024-01-01, and the times expected below count from there: 12:00:00 plus a
  // block of 25 minutes gives 12:25:00. A second call inside a test launches afresh and the log
  // counts begin again at zero, which the tests that call it twice rely on.
  void start() {
    launchUsedBefore(
        {.start = "2024-01-01 12:00:00"},
        support::daySettings(json::array({support::habitJson("Water", 60)}), json::array(), json::array()),
        "2024-01-01 07:30:00");
  }
  void showWindow() {
    onMain([] { app::appdelegate()->menuShowPomodoroModeView(); });
  }
  // The order of the checks matters: the controller may not exist yet, and window() is reached
  // only once the window has been loaded.
  static bool windowVisible() {
    auto wc = app::pomodoroWindowControllerObj();
    return wc && wc->isWindowLoaded() && wc->window()->isVisible();
  }
  // Returns positions rather than names, because a name may stand in the list twice and the tests
  // must tell which of the two entries was started.
  static std::vector<size_t> typesOn() {
    std::vector<size_t> on;
    for (size_t i = 0; i < app::arrFocusType.size(); ++i)
      if (app::arrFocusType[i].on()) on.push_back(i);
    return on;
  }
  // Counts attempts by their log line, not windows shown: an attempt held back by a call or by
  // open questions is counted too. Tests that care whether the window came up check
  // windowVisible() as well.
  int offers() const { return count("Initiating Auto Pomodoro Mode View."); }
};

TEST_F(PomodoroTest, ThePopUpStartsTheChosenNamesTypePastNamelessAndRepeatedEntries) {
  struct Case {
    const char* choose;
    size_t starts;  // index in the list below
  };
  // Items: "Write", "Read" (the later entry's: a pop-up holds one item per title), the default.
  const Case cases[] = {{"Write", 3}, {"Read", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choose);
    start();
    onMain([] {
      // Built with a name first and then stripped of it, which gives an entry whose optional name
      // is empty.
      app::focusTypeEntry nameless = named("x");
      nameless.name.reset();
      // The name is a number here, read through the same function as a stored entry. The titles
      // expected below show that it gets no item in the pop-up.
      app::focusTypeEntry numbered =
          app::readFocusType({{"name", os::Value::integer(3)}, {"color", os::Value::string("00FF00")}});
      // Copied out before the list is replaced, so that the default type can go back in as the
      // last entry.
      app::focusTypeEntry defaultType = app::arrFocusType.back();
      // The places are 0 "Read", 1 nameless, 2 numbered, 3 "Write", 4 "Read", 5 the default, while
      // the pop-up holds just three items. "Write" is item 0 there but entry 3 here, so using the
      // item's index on the list would start the first "Read" instead.
      app::arrFocusType = {named("Read"), nameless, numbered, named("Write"), named("Read"), defaultType};
    });
    showWindow();
    ASSERT_TRUE(windowVisible());
    auto screen = app::pomodoroVcObj();
    EXPECT_EQ(screen->popUpBtnFocusType->itemTitles(),
              (std::vector<std::string>{"Write", "Read", app::kDefaultFocusTypeName}));
    ASSERT_TRUE(h->choose("popUpBtnFocusType", c.choose));
    ASSERT_TRUE(h->type("textViewAchieve", "Draft the report"));
    ASSERT_TRUE(h->click("btnLetsDoIt"));

    EXPECT_EQ(typesOn(), std::vector<size_t>{c.starts});
    EXPECT_EQ(count("pomodoro mode Started"), 1);
    EXPECT_EQ(count("focus mode Started until - 12:25 PM"), 1);
    EXPECT_EQ(app::whatToAchieveInFocusBlock, "Draft the report");
    EXPECT_EQ(app::focusBlock().state().isFocusTimeType, app::FocusModeTimeType::_END_TIME_);
    EXPECT_TRUE(app::isFocusModeStartedFromPomodoroMode);
    EXPECT_EQ(app::focusBlock().state().focusModeMinutesToPerform, 25);
    EXPECT_EQ(app::focusBlock().state().endFocusModeTime, support::at("2024-01-01 12:25:00"));
    EXPECT_EQ(app::appdelegate()->statusbutton->title(), "FOCUS");
    std::optional<os::Value::Array> stored = h->defaults().array(app::kUserdefaultsArrFocusTypes);
    ASSERT_TRUE(stored);
    // The stored array is read at the same index as the list in memory, so the entries without a
    // usable name must keep their places when the list is saved.
    EXPECT_EQ((*stored)[c.starts].asDict()->at("isOn").asBool(), std::optional<bool>(true));
    EXPECT_FALSE(windowVisible()) << "the start closes the window";
    // 1200 s is twice the 600 s after which a user's close offers the window again, yet still
    // inside the block's 1500 s, so the end of the block cannot disturb the check.
    h->advance(1200);
    EXPECT_EQ(offers(), 0) << "a close from code offers nothing";
  }
}

TEST_F(PomodoroTest, TheBlockEndsAfter25MinutesAndTheNextStartAnswersForItsOpenCompletionWindow) {
  start();
  // Put at the front so that the pop-up shows "Write" without a choice being made; the default
  // type would ask first instead of starting.
  onMain([] { app::arrFocusType.insert(app::arrFocusType.begin(), named("Write")); });
  showWindow();
  ASSERT_TRUE(h->click("btnLetsDoIt"));
  // 25 minutes are 1500 s. Stopping a millisecond short and then adding it pins the end to the
  // exact moment.
  h->advance(1499.999);
  EXPECT_EQ(count("focus mode finished"), 0);
  h->advance(0.001);
  EXPECT_EQ(count("focus mode finished"), 1);
  ASSERT_TRUE(app::getEndFocusModeWindowControllerObj()->window()->isVisible());
  // What the completion screen shows it for.
  onMain([] { app::focusCompletedVcObj()->currentFocusModeName = "Write"; });

  // The block ended at 12:25:00, so the second start falls at 12:26:00. That is both the time
  // stamped on the row and the start of the new block; the row's later time, 12:00:00, is the
  // start of the finished one.
  h->advance(60);
  showWindow();
  ASSERT_TRUE(h->click("btnLetsDoIt"));
  EXPECT_EQ(h->statisticsRows(),
            std::vector<std::string>{
                "focus block,2024-01-01 12:26:00,Write,1500,,,2024-01-01 12:00:00,25 of Write,,,"});
  EXPECT_FALSE(app::getEndFocusModeWindowControllerObj()->window()->isVisible());
  EXPECT_EQ(app::focusBlock().state().startFocusModeTime, support::at("2024-01-01 12:26:00"));
}

TEST_F(PomodoroTest, TheDocumentsTextsReplaceOnlyWhereTheyAreTexts) {
  start();
  onMain([] {
    // Set before the window is shown. Two keys hold strings and replace their texts; the
    // question's number 3 and the keys left out fall back to the built-in wording.
    app::configjson["pomodoroInfo"] = {
        {"title", "Focus now"}, {"questionFirstText", 3}, {"buttonLetsDoItText", "Go"}};
  });
  showWindow();
  auto screen = app::pomodoroVcObj();
  EXPECT_EQ(screen->lblTitle->stringValue(), "Focus now");
  EXPECT_EQ(screen->lblQuestionFirst->stringValue(), "What do you want to achieve in the next 25 minutes?");
  EXPECT_EQ(screen->lblQuestionSecond->stringValue(), "Which focus mode do you want to use?");
  EXPECT_EQ(screen->btnEditFocusMode->title(), "Edit focus modes");
  EXPECT_EQ(screen->btnLetsDoIt->title(), "Go");
  EXPECT_TRUE(app::isPomodoroWindowLodded);
  EXPECT_EQ(app::pomodoroWindowControllerObj()->window()->levelKey(), ui::WindowLevelKey::popUpMenu);
}

TEST_F(PomodoroTest, TheDefaultTypeAsksFirstAndAnEmptyListStartsNothing) {
  start();
  showWindow();
  ASSERT_TRUE(h->choose("popUpBtnFocusType", app::kDefaultFocusTypeName));
  ASSERT_TRUE(h->click("btnLetsDoIt"));
  EXPECT_TRUE(typesOn().empty());
  EXPECT_EQ(app::pomodoroVcObj()->presentedViewControllers().size(), 1u) << "the discouragement sheet";
  // The sheet's own Cancel, so the next start finds none up.
  onMain([] { app::pomodoroVcObj()->presentedViewControllers().front()->dismiss(); });

  start();
  // With no types the pop-up has nothing selected, so the press must neither index the empty list
  // nor close the window.
  onMain([] { app::arrFocusType.clear(); });
  showWindow();
  ASSERT_TRUE(h->click("btnLetsDoIt"));
  EXPECT_EQ(count("pomodoro mode Started"), 0);
  EXPECT_TRUE(windowVisible());
}

// Seconds after the start: the close at 0 makes an offer due at 600, and the close at 300 moves it
// to 900. Nothing may come at 600 or at 899.999, and exactly one offer at 900.
TEST_F(PomodoroTest, AUsersCloseOffersAgainAfter600SecondsAndALaterCloseReplacesThePendingOffer) {
  start();
  showWindow();
  ASSERT_EQ(h->driver().close("pomodoroWindowController"), "");
  EXPECT_FALSE(windowVisible());
  h->advance(300);
  showWindow();
  ASSERT_EQ(h->driver().close("pomodoroWindowController"), "");
  h->advance(300);
  EXPECT_EQ(offers(), 0) << "the first close's offer was replaced";
  EXPECT_FALSE(windowVisible());
  h->advance(299.999);
  EXPECT_EQ(offers(), 0);
  h->advance(0.001);
  EXPECT_EQ(offers(), 1);
  EXPECT_TRUE(windowVisible());
  EXPECT_EQ(app::pomodoroVcObj()->textViewAchieve->string(), "") << "the intention is empty at every showing";
}

// An offer due while an ended block's questions wait for their answers waits too: it never opens
// over their field.
TEST_F(PomodoroTest, AnOfferWaitsWhileAnEndedBlocksQuestionsAreOpen) {
  start();
  showWindow();
  ASSERT_EQ(h->driver().close("pomodoroWindowController"), "");
  // A block of five minutes, started meanwhile, ends with its questions.
  onMain([] { app::focusBlock().start(0, 5, "", app::FocusStartPath::startScreen); });
  // The block ends at 300 s, well before the offer of the close falls due at 600 s. The further
  // 600 s below lead to 901 s, past that moment, with the questions still unanswered.
  h->advance(5 * 60 + 1);
  ASSERT_FALSE(app::isFocusModeOn());
  ASSERT_TRUE(app::getEndFocusModeWindowControllerObj()->window()->isVisible());
  h->advance(600);
  EXPECT_EQ(offers(), 1);
  EXPECT_FALSE(windowVisible()) << "the offer opened over the unanswered questions";
  EXPECT_TRUE(app::getEndFocusModeWindowControllerObj()->window()->isVisible());
}

TEST_F(PomodoroTest, AnOfferHeldBackByACallIsTriedAgainOnceAndShowsWhenTheCallIsOver) {
  start();
  // The machine is a copy, so each change to it takes effect only when it is handed back through
  // setMachine.
  sim::Machine m = h->machine();
  m.microphoneInUse = true;
  h->setMachine(m);
  onMain([] { app::appdelegate()->showAutoPomodoroModeView(); });
  EXPECT_EQ(count("Mic/Camera Is On: Pomodoro Mode View cancelled"), 1);
  EXPECT_EQ(app::appdelegate()->statusbutton->title(), "CALL");
  // A close in the meantime schedules its own offer, which replaces the retry.
  showWindow();
  h->advance(100);
  ASSERT_EQ(h->driver().close("pomodoroWindowController"), "");
  m.microphoneInUse = false;
  h->setMachine(m);
  h->advance(500);
  // The one counted is the attempt at 0 s that the call held back. The close at 100 s moved the
  // next one from 600 s to 700 s, where the count reaches 2.
  EXPECT_EQ(offers(), 1) << "the retry at 600 s was replaced";
  h->advance(100);
  EXPECT_EQ(offers(), 2);
  EXPECT_TRUE(windowVisible());
}

// The morning's offer, after the routine the user goes through at 07:30, with two types of the
// user's own above the Meetings and the default ones. The user picks "Write"; a type is then
// removed in the preferences, with the window open or before it is offered again: the pop-up keeps
// "Write", or takes the default type when "Write" itself went, and "Let's do it" starts that.
TEST_F(PomodoroTest, ThePopUpKeepsTheTypeItShowedWhenTypesAreRemoved) {
  struct Case {
    const char* what;
    bool windowOpen;  // the removal while the window shows, through "Edit focus modes"
    const char* removed;
    const char* kept;
  };
  const Case cases[] = {
      {"the type above removed while the window shows", true, "Read", "Write"},
      {"the type above removed, then offered again", false, "Read", "Write"},
      {"the chosen type removed, then offered again", false, "Write", app::kDefaultFocusTypeName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The last argument stores the user's two types in the defaults as part of the launch, so the
    // program reads them as its own saved list.
    launchUsedBefore(
        {.start = "2024-01-02 07:29:30"},
        support::daySettings(json::array({support::habitJson("Water", 60)}), json::array(), json::array()),
        "2024-01-01 07:31:00", [](support::Harness& hh) {
          os::Value::Array types;
          for (const char* name : {"Read", "Write"})
            types.push_back(os::Value::dict({{"name", os::Value::string(name)},
                                             {"color", os::Value::string("1E90FF")},
                                             {"isAllowedAllApps", os::Value::boolean(true)},
                                             {"isAllowedAllUrls", os::Value::boolean(true)}}));
          hh.defaults().set(app::kUserdefaultsArrFocusTypes, os::Value::array(std::move(types)));
        });
    ASSERT_TRUE(h->advanceTo("2024-01-02 07:30:40"));
    ASSERT_TRUE(h->click("btnStartFirstHabit"));
    // The 60 s are the length of the "Water" habit; finishing it brings the morning's offer a few
    // seconds later.
    h->advance(60);
    ASSERT_TRUE(h->click("btnMain"));
    h->advance(3);
    ASSERT_TRUE(windowVisible()) << "the morning's offer";
    ASSERT_TRUE(h->choose("popUpBtnFocusType", "Write"));

    if (c.windowOpen) {
      ASSERT_TRUE(h->click("btnEditFocusMode"));
    } else {
      // This close by the user is what schedules the next offer, so it must come before the wait
      // of 600 s below. The preferences are then reached through the status item, as the window's
      // own button is gone.
      ASSERT_EQ(h->driver().close("pomodoroWindowController"), "");
      ASSERT_TRUE(h->clickStatusItem());
      ASSERT_TRUE(h->click("btnPreferences"));
      ASSERT_TRUE(h->click("tab1"));
    }
    ASSERT_TRUE(h->click(c.removed));
    // The answer is set before the click, because removing a type raises an alert that takes it.
    h->answerNextAlert(0);
    ASSERT_TRUE(h->click("btnRemoveFocusType"));
    ASSERT_EQ(h->driver().close("preferencesWindowController"), "");
    if (!c.windowOpen) {
      h->advance(600);
      ASSERT_TRUE(windowVisible()) << "offered again";
    }
    // Removing "Read" moves "Write" up one place, so a selection kept by index would now point at
    // the type below it. It has to be kept by name.
    EXPECT_EQ(app::pomodoroVcObj()->popUpBtnFocusType->titleOfSelectedItem(), c.kept);

    ASSERT_TRUE(h->click("btnLetsDoIt"));
    std::vector<std::string> on;
    for (size_t i : typesOn()) on.push_back(*app::arrFocusType[i].name);
    // Wrapped in a std::string so that the texts are compared and not the pointers.
    if (std::string(c.kept) == app::kDefaultFocusTypeName) {
      EXPECT_TRUE(on.empty());
      EXPECT_EQ(app::pomodoroVcObj()->presentedViewControllers().size(), 1u) << "the default type asks first";
    } else {
      EXPECT_EQ(on, std::vector<std::string>{c.kept});
    }
  }
}

TEST_F(PomodoroTest, TheSimulatedCloseNeedsAVisibleWindowWithACloseButton) {
  start();
  // close() returns an empty string when it worked and otherwise the reason it did not; a window
  // not yet shown gives the first of the two reasons.
  EXPECT_EQ(h->driver().close("pomodoroWindowController"), "no visible window \"pomodoroWindowController\"");
  showWindow();
  onMain([] {
    ui::Window* w = app::pomodoroWindowControllerObj()->window();
    // Clears the closable bit alone and leaves the window visible, so the refusal can come only
    // from the missing button.
    w->setStyleMask(w->styleMask() & ~ui::StyleMask::closable);
  });
  EXPECT_EQ(h->driver().close("pomodoroWindowController"),
            "the window \"pomodoroWindowController\" has no close button");
  EXPECT_TRUE(windowVisible());
}

}  // namespace
