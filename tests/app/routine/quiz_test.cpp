// The next-habit quiz and the finish texts it depends on: the draw rule with the host's seeded
// random source (and its reset when no draw is made), the progress texts, the quiz screen's
// choices and phrases, and the whole way from a finished habit through the quiz to the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/routine/ViewController.h"
#include "app/routine/habit_progress.h"
#include "app/routine/mainWindowController.h"
#include "app/routine/rememberNextHabitVc.h"
#include "app/routine/thirdVc.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "platform/os/random.h"
#include "tests/support/day.h"

namespace {

using app::ACTION;
using app::CURRENTSTATE;
using nlohmann::json;
using support::habitJson;

// Exercises the quiz that asks which habit follows, from the random draw that offers it to the
// Start button that closes it. The draw and the text builders are called directly; the screen is
// opened by openQuiz(), which places it at an index of the morning routine, and answered by
// choose(). The last test takes the full route through window, list, running habit and finished
// screen instead. The code under test works on global state, mainly app::configjson, the current
// state and the host's random source, so a value set in one step of a test holds for the next.
app::habit habitOf(const char* name, int64_t seconds) {
  app::habit h;
  h.name = name;
  h.durationSeconds = seconds;
  return h;
}

// The order matters: the interface texts replace a phrase by its number, and a test below compares
// the list position by position.
const std::vector<std::string> kRight = {
    "Right on!", "Yeah!", "You got it!",
    "I can just retire now because you know exactly what you're doing \U0001F642"};

// Four morning habits with distinct names let a test tell the finished habit, the next one and a
// wrong choice apart.
class QuizTest : public support::DayOfUseTest {
 protected:
  // 08:00 of a day whose morning routine (Water, Stretch, Read, Walk) is not shown yet.
  void SetUp() override {
    launchUsedBefore({},
                     support::daySettings(json::array({habitJson("Water", 60), habitJson("Stretch", 120),
                                                       habitJson("Read", 300), habitJson("Walk", 60)}),
                                          json::array({habitJson("Tidy", 60), habitJson("Plan", 60)}),
                                          json::array({habitJson("Squats", 30)})),
                     "2024-01-01 07:30:00");
  }
  // The quiz opened after the habit before `next` of the morning routine.
  app::rememberNextHabitVc& openQuiz(int64_t next) {
    onMain([next] {
      app::currentState = CURRENTSTATE::_MORNING_HABIT_;
      auto quiz = app::getRememberNextHabitVcObj();
      // The index goes in before resetData, because the question names the habit before it and the
      // Start title the habit at it. With 2 the question names Stretch and the button Read.
      quiz->nextHabitIndex = next;
      quiz->resetData();
    });
    return *app::rememberNextHabitVcObj;
  }
  void choose(const std::string& title) {
    onMain([title] {
      // The names are shuffled at each opening, so the item is found by its title and not by a
      // fixed position.
      auto& popup = *app::rememberNextHabitVcObj->popupBtnHabits;
      // A failed ASSERT returns from this lambda, not from the test that called choose(), so that
      // test runs on after it.
      ASSERT_TRUE(popup.userSelectItem(popup.indexOfItem(title))) << title;
    });
  }
};

// --- the draw ----------------------------------------------------------------------------------

// Seeds chosen for their first draws of 0...5: 23 gives 5, 5; 1 gives 3, 4.
TEST_F(QuizTest, TheDrawOffersTheQuizOnFiveNeverTwiceInARowAndIsZeroWhenNotMade) {
  // These two lines pin the generator itself: should its sequence change, the test stops here
  // instead of failing in the table with a misleading reason.
  ASSERT_EQ(os::Random(23).uniform(6), 5u);
  ASSERT_EQ(os::Random(1).uniform(6), 3u);
  struct Case {
    const char* what;
    uint64_t seed;
    bool preference;
    bool shownLastTime;
    std::vector<int64_t> draws;  // one per finish
    std::vector<bool> flags;     // the flag after each
  } cases[] = {
      {"a five, then no draw, then a draw again", 23, true, false, {5, 0, 5}, {true, false, true}},
      {"no five", 1, true, false, {3, 4}, {false, false}},
      {"offered at the previous finish", 1, true, true, {0, 3}, {false, false}},
      {"preference off keeps the flag set", 23, false, true, {0, 0}, {true, true}},
      {"preference off keeps the flag clear", 23, false, false, {0}, {false}},
  };
  // In the first case the draw gives 5 and sets the flag, the next finish returns 0 and clears it,
  // and the third draws again. The case that begins with the flag set shows that a skipped finish
  // takes no number from the source: seed 1 still gives its first number, 3, afterwards.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    onMain([&] {
      h->host().random().reseed(c.seed);
      app::isPromptToRememberHabit = c.preference;
      // The call both reads this flag and rewrites it, except with the preference off, when the
      // flag stays as it was.
      app::isPromptToRememberHabitShowedInLastHabit = c.shownLastTime;
      for (size_t i = 0; i < c.draws.size(); ++i) {
        EXPECT_EQ(app::drawRandomIntToRememberNextHabit(), c.draws[i]) << "finish " << i;
        EXPECT_EQ(app::isPromptToRememberHabitShowedInLastHabit, c.flags[i]) << "finish " << i;
      }
    });
  }
}

TEST_F(QuizTest, TheMainButtonAnnouncesTheQuizOnlyForTheQuizDraw) {
  const app::habit next = habitOf("Plan", 120);
  onMain([&] {
    app::configjson = json::object();
    EXPECT_EQ(app::nextHabitButtonTitle(5, next), "What comes next?");
    EXPECT_EQ(app::nextHabitButtonTitle(0, next), "Start 2 minutes Plan");
    EXPECT_EQ(app::nextHabitButtonTitle(4, next), "Start 2 minutes Plan");
    app::configjson = json{{"activityInfo", {{"whatComesNextButtonText", "Quiz time"}}}};
    EXPECT_EQ(app::nextHabitButtonTitle(5, next), "Quiz time");
    // A number in place of the text counts as no text, so the built-in title returns.
    app::configjson = json{{"activityInfo", {{"whatComesNextButtonText", 1}}}};
    EXPECT_EQ(app::nextHabitButtonTitle(5, next), "What comes next?");
  });
}

// --- the progress texts ------------------------------------------------------------------------

TEST_F(QuizTest, ProgressTextsCountDoneAndRemainingTime) {
  const std::vector<app::habit> tenMinutes = {habitOf("a", 600), habitOf("b", 600), habitOf("c", 600)};
  // Once the remaining time is 0 the complete text is used, even at index 0 of three: 90 seconds
  // are done and the two habits after it add nothing.
  const std::vector<app::habit> zerosAfter = {habitOf("a", 90), habitOf("b", 0), habitOf("c", 0)};
  // 3605 seconds are one hour, no minutes and 5 seconds, and the empty minutes are left out: 1h
  // 5s.
  const std::vector<app::habit> zeroFirst = {habitOf("a", 0), habitOf("b", 3605)};
  const std::vector<app::habit> zeroOnly = {habitOf("a", 0)};
  struct Case {
    json config;
    const std::vector<app::habit>* routine;
    // The habit at this index counts as done: index 1 of the ten-minute routine gives 20m done and
    // 10m to go.
    int64_t index;
    std::string text;
  } cases[] = {
      {json::object(), &tenMinutes, 0, "You have completed 10m of habits - 20m to go. You can do it!"},
      {json::object(), &tenMinutes, 1, "You have completed 20m of habits - 10m to go. You can do it!"},
      {json::object(), &tenMinutes, 2, "You have completed 30m of habits."},
      {json::object(), &zerosAfter, 0, "You have completed 1m 30s of habits."},
      {json::object(), &zeroFirst, 0, "You have completed 0s of habits - 1h 5s to go. You can do it!"},
      {json::object(), &zeroOnly, 0, "You have completed 0s of habits."},
      {json{{"activityInfo", {{"habitsProgressText", "<totalduration> left, <duration> done, <duration>"}}}},
       &tenMinutes, 0, "20m left, 10m done, 10m"},
      {json{{"activityInfo", {{"habitsCompleteText", "All <duration>!"}, {"habitsProgressText", 3}}}},
       &tenMinutes, 2, "All 30m!"},
      {json{{"activityInfo", {{"habitsProgressText", 3}}}}, &tenMinutes, 0,
       "You have completed 10m of habits - 20m to go. You can do it!"},
      {json{{"activityInfo", "not a section"}}, &tenMinutes, 2, "You have completed 30m of habits."},
  };
  for (const auto& c : cases) {
    onMain([&] {
      app::configjson = c.config;
      EXPECT_EQ(app::habitProgressText(*c.routine, c.index), c.text);
    });
  }
}

// The index counts from zero and the shown number from one. The function is called without a
// launched app, hence no fixture.
TEST(RoutineRowText, NumbersFromOneWithAFullStopAndThreeBlanks) {
  EXPECT_EQ(app::habitRowText(0, "Water"), "1.   Water");
  EXPECT_EQ(app::habitRowText(1, "Stretch"), "2.   Stretch");
  EXPECT_EQ(app::habitRowText(9, ""), "10.   ");
}

// --- the quiz screen ---------------------------------------------------------------------------

TEST_F(QuizTest, AfterTheSecondOfFourHabitsTheQuizAsksForTheThird) {
  auto& quiz = openQuiz(2);
  EXPECT_EQ(quiz.lblTitle->stringValue(), "What comes next?");
  EXPECT_EQ(quiz.lblDescription->stringValue().rfind("I want to make sure you don't become too dependent", 0),
            0u);
  EXPECT_EQ(quiz.lblQuestion->stringValue(), "You just completed Stretch. What habit will you do next?");
  EXPECT_EQ(quiz.btnStartNextHabit->title(), "Start 5 minutes Read");
  EXPECT_TRUE(quiz.btnStartNextHabit->isHidden());
  EXPECT_TRUE(quiz.lblSelectionResult->isHidden());

  const std::vector<std::string> items = quiz.popupBtnHabits->itemTitles();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items.front(), "Select Habit");
  // A multiset ignores the shuffled order but still catches a name that is missing or listed
  // twice.
  EXPECT_EQ(std::multiset<std::string>(items.begin() + 1, items.end()),
            (std::multiset<std::string>{"Water", "Stretch", "Read", "Walk"}));
  EXPECT_EQ(std::vector<std::string>(items.begin() + 1, items.end()), quiz.arrHabitNames);
}

TEST_F(QuizTest, EachOpeningShufflesAllNamesAfresh) {
  // A shuffle may happen to repeat an order, so the test asks for no more than two different
  // orders among eight openings.
  std::set<std::vector<std::string>> orders;
  for (int i = 0; i < 8; ++i) {
    auto& quiz = openQuiz(1);
    EXPECT_EQ(std::multiset<std::string>(quiz.arrHabitNames.begin(), quiz.arrHabitNames.end()),
              (std::multiset<std::string>{"Water", "Stretch", "Read", "Walk"}));
    orders.insert(quiz.arrHabitNames);
  }
  EXPECT_GT(orders.size(), 1u);
}

TEST_F(QuizTest, AChoiceIsJudgedByNameAndEveryNewChoiceJudgesAgain) {
  auto& quiz = openQuiz(2);
  choose("Select Habit");
  EXPECT_TRUE(quiz.btnStartNextHabit->isHidden()) << "the prompt item is no choice";

  choose("Walk");
  const std::string wrong = quiz.lblSelectionResult->stringValue();
  EXPECT_TRUE(wrong == "Oops not quite - it's Read" || wrong == "Almost - it's Read") << wrong;
  EXPECT_FALSE(quiz.lblSelectionResult->isHidden());
  // A wrong choice reveals Start as well: the phrase has named the right habit, and the user can
  // go on.
  EXPECT_FALSE(quiz.btnStartNextHabit->isHidden());

  choose("Select Habit");
  EXPECT_EQ(quiz.lblSelectionResult->stringValue(), wrong) << "what shows stays";
  EXPECT_FALSE(quiz.btnStartNextHabit->isHidden());

  std::set<std::string> rightPhrases;
  // Selecting the item already chosen is judged again each time, with a phrase drawn anew; the
  // many tries are there to collect more than one.
  for (int i = 0; i < 24; ++i) {
    choose("Read");
    rightPhrases.insert(quiz.lblSelectionResult->stringValue());
  }
  for (const auto& p : rightPhrases) EXPECT_NE(std::find(kRight.begin(), kRight.end(), p), kRight.end()) << p;
  EXPECT_GT(rightPhrases.size(), 1u) << "a new phrase is drawn each time";
}

TEST_F(QuizTest, InterfaceTextsReplaceOnlyTheTextsTheyHold) {
  onMain([] {
    // The number and the false are no texts, so for those keys the built-in text has to remain.
    app::configjson = json{{"rememberNextHabitViewInfo",
                            {{"title", "Next?"},
                             {"descriptionText", 4},
                             {"questionText", "<LAST_HABIT_NAME> done (<LAST_HABIT_NAME>)."},
                             {"selectHabitText", "Pick one"},
                             {"randomPhraseRightChoice2", "Spot on"},
                             {"randomPhraseWrongChoice1", "No: <CORRECT_HABIT_NAME>, <CORRECT_HABIT_NAME>"},
                             {"randomPhraseWrongChoice2", false}}}};
  });
  auto& quiz = openQuiz(1);
  EXPECT_EQ(quiz.lblTitle->stringValue(), "Next?");
  // The built-in description is recognised by its length in bytes, so rewording it means changing
  // 372.
  EXPECT_EQ(quiz.lblDescription->stringValue().size(), 372u);
  EXPECT_EQ(quiz.lblQuestion->stringValue(), "Water done (Water).");
  EXPECT_EQ(quiz.popupBtnHabits->itemTitles().front(), "Pick one");
  EXPECT_EQ(quiz.arrRandomPhraseRightChoice,
            (std::vector<std::string>{kRight[0], "Spot on", kRight[2], kRight[3]}));
  // The list keeps the placeholder; the habit name is filled in when a choice is judged, at both
  // places where the first phrase holds it.
  EXPECT_EQ(quiz.arrRandomPhraseWrongChoice,
            (std::vector<std::string>{"No: <CORRECT_HABIT_NAME>, <CORRECT_HABIT_NAME>",
                                      "Almost - it's <CORRECT_HABIT_NAME>"}));
  for (int i = 0; i < 8; ++i) {
    choose("Walk");
    const std::string phrase = quiz.lblSelectionResult->stringValue();
    EXPECT_TRUE(phrase == "No: Stretch, Stretch" || phrase == "Almost - it's Stretch") << phrase;
  }
}

// The four habits have the indices 0 to 3, so at index 4 a choice has nothing to be judged against
// and reveals neither a result nor Start.
TEST_F(QuizTest, WithoutAHabitToComeTheQuizOffersNoStart) {
  auto& quiz = openQuiz(4);  // past the last of four
  choose("Read");
  EXPECT_TRUE(quiz.btnStartNextHabit->isHidden());
  EXPECT_TRUE(quiz.lblSelectionResult->isHidden());
}

// The way a user goes: the finished screen's button opens the quiz, a choice shows Start, and
// Start closes the quiz and starts the next habit, without the quiz coming back.
TEST_F(QuizTest, StartClosesTheQuizAndStartsTheNextHabit) {
  onMain([] {
    app::mainWindowControllerObj()->showWindow();
    app::mainViewControllerObj()->showAllMorningHabits();
  });
  // The start button of the list stays hidden for the 30 seconds of the morning's reflection
  // count-down.
  h->advance(30);
  ASSERT_TRUE(h->click("btnStartFirstHabit"));
  h->advance(60);  // Water ends
  ASSERT_EQ(app::currentAction, ACTION::_FINISHED_);
  auto finished = app::thirdVcObj();
  // The value is forced once the habit has ended, so the click below leads to the quiz whatever
  // was drawn.
  onMain([&] { finished->randomIntToRememberNextHabit = app::kRememberNextHabitDraw; });
  ASSERT_TRUE(h->click("btnMain"));
  ASSERT_TRUE(app::rememberNextHabitVcObj);
  auto quiz = app::rememberNextHabitVcObj;
  // The quiz is laid into the finished screen, whose own box is hidden meanwhile and must return
  // when the quiz closes.
  ASSERT_EQ(quiz->view()->superview(), finished->view().get());
  EXPECT_TRUE(finished->boxBg->isHidden());
  EXPECT_FALSE(h->canClick("btnStartNextHabit"));

  choose("Stretch");
  ASSERT_TRUE(h->click("btnStartNextHabit"));
  EXPECT_EQ(quiz->view()->superview(), nullptr);
  EXPECT_FALSE(finished->boxBg->isHidden());
  EXPECT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
  EXPECT_EQ(app::currentAction, ACTION::_RUNNING_);
  // Index 1 is Stretch, the habit after Water.
  EXPECT_EQ(app::currentHabitIndex, 1);
}

}  // namespace
