// A break's start screen and the screen after each of its activities: titles and buttons, the
// "break" rows, the next step by the break's position, and the alternative shown for a
// random-choice activity (never the one shown last when another exists).
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/routine/ViewController.h"
#include "app/routine/alternative_choice.h"
#include "app/routine/logQuantityVc.h"
#include "app/routine/thirdVc.h"
#include "app/routine/timerViewcontroller.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "tests/app/routine/routine_screens_fixture.h"

namespace {

using app::activityChoice;
using app::breakActivity;
using app::CURRENTSTATE;
using routine_test::json;
using support::at;
using support::habitJson;

// Fields without a parameter keep the struct's defaults. The flag and the question are set apart,
// so a test can give a question without asking for a quantity, or the reverse.
breakActivity act(const char* name, int64_t seconds, bool logQuantity = false,
                  std::optional<std::string> question = std::nullopt) {
  breakActivity a;
  a.name = name;
  a.durationSeconds = seconds;
  a.logQuantity = logQuantity;
  a.logQuantityQuestion = std::move(question);
  return a;
}

// The videos are a parameter so that two alternatives can differ in nothing but their videos, a
// difference the draw must ignore.
activityChoice alt(const char* name, std::optional<std::string> question = std::nullopt,
                   std::vector<std::string> videos = {}) {
  activityChoice c;
  c.name = name;
  c.logQuantityQuestion = std::move(question);
  c.urlsArray = std::move(videos);
  return c;
}

// An empty list of choices is allowed here: the activity is still flagged as random-choice, and
// the screen must then treat it as a plain one.
breakActivity randomChoice(const char* name, int64_t seconds, std::vector<activityChoice> choices) {
  breakActivity a = act(name, seconds);
  a.isRandomChoice = true;
  a.choices = std::move(choices);
  return a;
}

// What the timer screen ran, as a break activity's start leaves it there.
template <class T>
void setRan(T& timer, const std::string& name, bool ask, std::optional<std::string> question) {
  // Each assignment is compiled only if T has a member that accepts it, which works because T is a
  // template parameter. A field the timer lacks is skipped without an error, so a renamed member
  // would silently leave the old value in place.
  if constexpr (requires { timer.currentActicityTitle = name; }) timer.currentActicityTitle = name;
  if constexpr (requires { timer.logActivityQuantity = ask; }) timer.logActivityQuantity = ask;
  // The optional form is tried first, so an absent question stays absent where the member can hold
  // that. A plain string member gets an empty text instead.
  if constexpr (requires { timer.logQuantityQuestion = question; })
    timer.logQuantityQuestion = question;
  else if constexpr (requires { timer.logQuantityQuestion = std::string(); })
    timer.logQuantityQuestion = question.value_or("");
}

class BreakScreens : public routine_test::RoutineScreens {
 public:
  // The arrays are the morning habits, the evening habits and the break activities. Tests that
  // need other activities replace the break lists afterwards through lists().
  void SetUp() override {
    start(support::daySettings(json::array({habitJson("Water", 60)}), json::array(),
                               json::array({habitJson("Walk", 45)})));
    // Two of the texts name <ACTIVITY> twice, so a fill that replaced just the first occurrence
    // would fail. The performed time is a fixed value that must come back in the break's
    // statistics row.
    onMain([] {
      app::lastActivityPerformedTime = at("2024-01-01 07:59:15");
      app::activityFinishedText = "<ACTIVITY> finished!\u2705";
      app::lastActivityFinishedText = "<ACTIVITY> done, <ACTIVITY>!";
      app::startBreakActivityTitleText = "Do <TIME> of <ACTIVITY>; <ACTIVITY>!";
      app::startActivityButtonText = "Start <TIME> <NAME>";
    });
  }
  // The index points into the mandatory list while `going` is true and into the optional list
  // otherwise. Nothing here checks that it fits, so callers must pass a matching pair.
  void lists(std::vector<breakActivity> mandatory, std::vector<breakActivity> optional, bool going,
             int64_t index) {
    onMain([&] {
      app::isAnyMandatoryActivityIncluded = !mandatory.empty();
      app::arrActivitiesIncludeInEveryBreak = mandatory;
      app::arrActivitiesExcludeInEveryBreak = optional;
      app::isMandatoryActivityGoing = going;
      app::currentActivityIndex = index;
    });
  }
  // The fill does not set the routine state, so it is set here afterwards, as the fill's caller
  // would do.
  void startScreen() {
    onMain([&] {
      third().startBreakActivity();
      app::currentState = CURRENTSTATE::_ACTIVITY_;
    });
  }
  // The activity at `index` ran as `name` and is over.
  void finished(int64_t index, const std::string& name, bool ask = false,
                std::optional<std::string> question = std::nullopt) {
    // The timer must be set before the finish is filled, because the finish takes the activity's
    // name and quantity flag from there. The index alone would not give the alternative that ran.
    onMain([&] {
      setRan(*app::timerViewcontrollerObj(), name, ask, question);
      third().activityFinished(index);
      app::currentState = CURRENTSTATE::_ACTIVITY_;
    });
  }
};

TEST_F(BreakScreens, StartScreenAnnouncesTheActivityAndItsDuration) {
  struct Case {
    int64_t seconds;
    const char* time;
  };
  // Durations under a minute are told in seconds, longer ones in whole minutes rounded down: 119 s
  // is 1 minute with 59 s dropped, and 359 s is 5 minutes.
  for (const Case& c : std::vector<Case>{
           {45, "45 seconds"}, {60, "1 minute"}, {119, "1 minute"}, {300, "5 minutes"}, {359, "5 minutes"}}) {
    SCOPED_TRACE(c.seconds);
    // With no mandatory activity going, index 1 picks the second optional one. Walk stands at
    // index 0 so that a fill ignoring the index would show the wrong name.
    lists({}, {act("Walk", 5), act("Skip", c.seconds)}, false, 1);
    startScreen();
    EXPECT_EQ(third().lblTitle->stringValue(), std::string("Do ") + c.time + " of Skip; Skip!");
    EXPECT_EQ(third().btnMain->title(), std::string("Start ") + c.time + " Skip");
    EXPECT_EQ(third().btnMain->toolTip(), third().btnMain->title());
    // -1 means no activity of this break has finished yet. The main button reads it to start the
    // current activity instead of moving on to another.
    EXPECT_EQ(third().lastActivityIndex, -1);
    EXPECT_FALSE(app::announcedAlternative().has_value());
    EXPECT_TRUE(third().lblProgress->isHidden());
    EXPECT_TRUE(third().imgViewGif->isHidden());
    EXPECT_TRUE(third().boxBreathingFinished->isHidden());
  }
  // The first mandatory activity while the mandatory ones run.
  lists({act("Stretch", 20)}, {act("Walk", 45)}, true, 0);
  // Both lists have an entry at index 0, so the button's name shows which list was read: Stretch
  // from the mandatory one, not Walk.
  startScreen();
  EXPECT_EQ(third().btnMain->title(), "Start 20 seconds Stretch");
  // Announcing an activity leaves no trace in the statistics and plays nothing; both belong to its
  // finish. The check covers all the start screens filled above.
  EXPECT_TRUE(h->statisticsRows().empty());
  EXPECT_TRUE(h->sounds().empty());
}

TEST_F(BreakScreens, FinishedActivityWritesItsBreakRow) {
  lists({}, {act("Walk", 45)}, false, 0);
  finished(0, "Walk");
  // The 45 comes from the listed activity, since only the name was put on the timer. The later
  // time is lastActivityPerformedTime from SetUp, while stamp() is the clock at the finish.
  EXPECT_EQ(h->statisticsRows(),
            std::vector<std::string>{"break," + stamp() + ",Walk,45,,,2024-01-01 07:59:15,,,,"});
  // This was the break's one activity, so the last-activity text is used rather than the ordinary
  // finish text.
  EXPECT_EQ(third().lblTitle->stringValue(), "Walk done, Walk!");
  EXPECT_EQ(third().btnMain->title(), "Unlock the machine");
  EXPECT_EQ(third().btnMain->toolTip(), "Unlock the machine");
  EXPECT_FALSE(third().imgViewGif->isHidden());
  EXPECT_EQ(h->sounds(), std::vector<std::string>{"everyActivity"});
}

TEST_F(BreakScreens, NextStepFollowsTheBreaksPosition) {
  const std::vector<breakActivity> mandatory = {act("Stretch", 30), act("Breathe", 60)};
  const std::vector<breakActivity> optional = {act("Walk", 120), act("Skip", 300)};
  struct Case {
    const char* what;
    std::vector<breakActivity> mandatory, optional;
    bool going;
    int64_t index;
    const char* ran;
    const char* title;
    const char* button;  // nullptr: one of the optional ones, drawn
  };
  // While mandatory ones run, index + 1 is compared with their count. At index 0 of 2 another
  // follows; at index 1 the optional list decides, and an empty one ends the break. Once they no
  // longer run, a finish ends the break even with more optional activities listed, since a break
  // takes just one of them.
  const std::vector<Case> cases = {
      {"another mandatory follows", mandatory, optional, true, 0, "Stretch", "Stretch finished!\u2705",
       "Start 1 minute Breathe"},
      {"last mandatory, optional ones exist", mandatory, optional, true, 1, "Breathe",
       "Breathe finished!\u2705", nullptr},
      {"last mandatory, no optional ones",
       mandatory,
       {},
       true,
       1,
       "Breathe",
       "Breathe done, Breathe!",
       "Unlock the machine"},
      {"the optional one after the mandatory ones", mandatory, optional, false, 1, "Skip", "Skip done, Skip!",
       "Unlock the machine"},
      {"the break's single activity",
       {},
       optional,
       false,
       0,
       "Walk",
       "Walk done, Walk!",
       "Unlock the machine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lists(c.mandatory, c.optional, c.going, c.index);
    finished(c.index, c.ran);
    // The finished position is kept because the main button uses it later to choose the same step
    // that the title and button announce here.
    EXPECT_EQ(third().lastActivityIndex, c.index);
    EXPECT_EQ(third().lblTitle->stringValue(), c.title);
    if (c.button) {
      EXPECT_EQ(third().btnMain->title(), c.button);
      // The animation belongs to the end of the break, so it is visible exactly when the button
      // offers the unlock.
      EXPECT_EQ(third().imgViewGif->isHidden(), std::string(c.button) != "Unlock the machine");
    } else {
      // The drawn optional activity is left in currentActivityIndex for the change.
      ASSERT_GE(app::currentActivityIndex, 0);
      ASSERT_LT(app::currentActivityIndex, 2);
      // Either draw is right, so the expected title is taken from the index that was left: 120 s
      // gives 2 minutes for Walk, 300 s gives 5 minutes for Skip.
      EXPECT_EQ(third().btnMain->title(),
                app::currentActivityIndex == 0 ? "Start 2 minutes Walk" : "Start 5 minutes Skip");
      EXPECT_TRUE(third().imgViewGif->isHidden());
    }
    // Sounds pile up over the cases, so just the latest is compared. A break's end plays the same
    // sound as any other activity.
    EXPECT_EQ(h->sounds().back(), "everyActivity");
  }
}

TEST_F(BreakScreens, ActivityAskingAQuantityShowsThePromptInsteadOfARow) {
  // The timer holds no question: the listed activity's question is asked.
  lists({}, {act("Push-ups", 30, true, "How many <activity>?")}, false, 0);
  finished(0, "Push-ups", true, std::nullopt);
  // The row is held back while the prompt is open, because the quantity is not known yet.
  EXPECT_TRUE(h->statisticsRows().empty());
  EXPECT_TRUE(quantityShowing());
  EXPECT_EQ(quantity().name, "Push-ups");
  EXPECT_EQ(quantity().durationInSeconds, "30");
  // The question reaches the prompt with its placeholder still unfilled.
  EXPECT_EQ(quantity().logQuantityQuestion, "How many <activity>?");
  EXPECT_EQ(quantity().lCurrentState, CURRENTSTATE::_ACTIVITY_);
  EXPECT_EQ(h->sounds(), std::vector<std::string>{"everyActivity"});
}

// --- random-choice alternatives ------------------------------------------------------------------

TEST_F(BreakScreens, AlternativeDiffersFromTheOneShownLast) {
  struct Case {
    const char* what;
    std::vector<activityChoice> choices;
    std::optional<activityChoice> last;
    // The names seen over all draws must equal this set, so both a forbidden name and a permitted
    // one that never turns up fail the case.
    std::set<std::string> possible;  // names
  };
  const std::vector<Case> cases = {
      {"two names: the other one", {alt("Squats"), alt("Lunges")}, alt("Squats"), {"Lunges"}},
      {"same name, other question: another alternative",
       {alt("Squats", "How many?"), alt("Squats", "How deep?")},
       alt("Squats", "How many?"),
       {"Squats"}},
      {"a single alternative is kept", {alt("Squats")}, alt("Squats"), {"Squats"}},
      {"three: never the last one", {alt("A"), alt("B"), alt("C")}, alt("B"), {"A", "C"}},
      {"nothing shown before: any", {alt("A"), alt("B")}, std::nullopt, {"A", "B"}},
      // Videos and the quantity flag do not count: no alternative differs, and the draw is kept.
      {"every alternative equals the last one",
       {alt("Squats", std::nullopt, {"v1"}), alt("Squats", std::nullopt, {"v2"})},
       alt("Squats"),
       {"Squats"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::set<std::string> seen;
    // One draw could be right by luck. If the draws are even, 40 of them miss one of two permitted
    // names with a chance of 2 × 0.5^40, so the comparison with the whole set is steady.
    for (int i = 0; i < 40; ++i) {
      std::optional<activityChoice> drawn = app::drawAlternative(c.choices, c.last);
      ASSERT_TRUE(drawn.has_value());
      seen.insert(drawn->name.value_or(""));
      // The names cannot tell two alternatives called Squats apart, so the question is compared
      // too. The check is left out where repeating the last one is correct: nothing shown before,
      // a single choice, or all choices equal to it.
      if (c.last && c.choices.size() > 1 && c.what != std::string("every alternative equals the last one")) {
        EXPECT_FALSE(app::isSameAlternative(*drawn, *c.last));
      }
    }
    EXPECT_EQ(seen, c.possible);
  }
  // An empty list gives no alternative, and the last one shown is not used in its place.
  EXPECT_FALSE(app::drawAlternative({}, alt("Squats")).has_value());
}

TEST_F(BreakScreens, RandomChoiceShowsItsAlternativesInTurnAcrossBreaks) {
  lists({}, {randomChoice("Legs", 30, {alt("Squats"), alt("Lunges")})}, false, 0);
  std::string previous;
  // With two alternatives, avoiding the last one means strict alternation. `previous` starts
  // empty, so the first round accepts either name.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    startScreen();
    ASSERT_TRUE(app::announcedAlternative().has_value());
    const std::string shown = app::announcedAlternative()->name.value_or("");
    EXPECT_EQ(third().lblTitle->stringValue(), "Do 30 seconds of " + shown + "; " + shown + "!");
    EXPECT_EQ(third().btnMain->title(), "Start 30 seconds " + shown);
    // The memory is keyed by the activity's own name, Legs, not by the alternative's, so it
    // carries over from one break to the next.
    EXPECT_EQ(app::lastShownRandomChoiceDic.at("Legs"), *app::announcedAlternative());
    EXPECT_NE(shown, previous);
    previous = shown;
  }
}

TEST_F(BreakScreens, RandomChoiceEdgeCases) {
  // One alternative: shown at every break.
  lists({}, {randomChoice("Legs", 30, {alt("Squats")})}, false, 0);
  // Avoiding the last one shown would leave nothing to choose here, so the single alternative must
  // survive repeated starts.
  for (int i = 0; i < 3; ++i) {
    startScreen();
    ASSERT_TRUE(app::announcedAlternative().has_value());
    EXPECT_EQ(third().btnMain->title(), "Start 30 seconds Squats");
  }
  // No alternatives: a plain activity under its own name, no alternative stored.
  lists({}, {randomChoice("Legs", 30, {})}, false, 0);
  startScreen();
  EXPECT_FALSE(app::announcedAlternative().has_value());
  EXPECT_EQ(third().btnMain->title(), "Start 30 seconds Legs");

  // The next activity of a break chooses too; a finish clears the previous choice first.
  lists({act("Stretch", 20), randomChoice("Arms", 60, {alt("Curls"), alt("Dips")})}, {}, true, 0);
  // This finish also fills in the next step, so it draws the alternative for Arms at index 1.
  finished(0, "Stretch");
  ASSERT_TRUE(app::announcedAlternative().has_value());
  EXPECT_EQ(third().btnMain->title(), "Start 1 minute " + app::announcedAlternative()->name.value_or(""));
  // Arms is the last mandatory activity and there are no optional ones, so no new choice replaces
  // the cleared one. The result is the same whether Curls or Dips had been drawn.
  finished(1, "Curls");
  EXPECT_FALSE(app::announcedAlternative().has_value());
}

// A count started with no announcement for its activity (another activity's does not count) draws
// by the same rule as the screens, and what it runs is kept as the announced one.
TEST_F(BreakScreens, ACountWithoutItsAnnouncementDrawsByTheScreensRule) {
  // The alternatives share a name and differ in their question, so the question on the timer tells
  // which one ran.
  const breakActivity legs =
      randomChoice("Legs", 30, {alt("Squats", "How many?"), alt("Squats", "How deep?")});
  lists({}, {legs}, false, 0);
  // A draw that ignored the last one shown would still be right about half the time. Twenty rounds
  // make passing by luck about one in a million.
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    onMain([&] {
      // Both values are put back each round because the count replaces the announcement. The one
      // for Arms holds an alternative that Legs also has, so using it without comparing the
      // activity's name would ask "How many?".
      app::lastShownRandomChoiceDic = {{"Legs", alt("Squats", "How many?")}};
      app::announcedActivityChoice = app::AnnouncedChoice{"Arms", alt("Squats", "How many?")};
      vc().startCurrentActivity();
    });
    EXPECT_EQ(app::timerViewcontrollerObj()->logQuantityQuestion, "How deep?");
    ASSERT_TRUE(app::announcedAlternative());
    EXPECT_EQ(app::announcedAlternative()->logQuantityQuestion, "How deep?");
  }
}

// Through the real break: the start screen's alternative is what runs, and its name is logged.
TEST_F(BreakScreens, AlternativeShownIsTheOneRunAndLogged) {
  // This second start replaces the one from SetUp, so the random choice comes in through the
  // settings document rather than through lists().
  start(support::daySettings(
      json::array({habitJson("Water", 60)}), json::array(),
      json::array({{{"name", "Legs"},
                    {"type", "random-choice"},
                    {"durationSeconds", 30},
                    {"videoUrl", json::array()},
                    {"choices", json::array({{{"name", "Squats"}, {"videoUrl", json::array()}},
                                             {{"name", "Lunges"}, {"videoUrl", json::array()}}})}}})));
  // The schedule is fired by hand, so the test does not have to wait for the break's time.
  onMain([&] { vc().breakSchedule.fire(); });
  ASSERT_TRUE(app::announcedAlternative().has_value());
  const std::string shown = app::announcedAlternative()->name.value_or("");
  // Taken before the click, since the row must carry the moment the activity began and the clock
  // moves on below.
  const std::string begun = stamp();
  onMain([&] { third().btnMainClicked(); });
  // One second more than the activity's 30, so the count is certainly over.
  h->advance(31);
  ASSERT_EQ(app::currentAction, app::ACTION::_FINISHED_);
  const std::vector<std::string> rows = h->statisticsRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(0, 6), "break,");
  // The row opens with "break," (6 characters) and a finish time of 19, so the rest starts at 6 +
  // 19 = 25. The finish time itself is left out of the comparison.
  EXPECT_EQ(rows[0].substr(25), "," + shown + ",30,,," + begun + ",,,,");
}

}  // namespace
