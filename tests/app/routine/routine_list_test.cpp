// The routine list and welcome screen on the simulated machine: the reflection count-down's
// boundaries, the rows and texts of each mode, the welcome's intro activity, and what the start
// button starts (or, without a habit or behind the password screen, does not).
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/leaving/enterPasswordVc.h"
#include "app/routine/ViewController.h"
#include "app/routine/firstViewController.h"
#include "app/routine/mainWindowController.h"
#include "app/routine/tblCellHabits.h"
#include "app/shared/controllers.h"
#include "app/shared/formatting.h"
#include "app/shared/state.h"
#include "platform/os/value.h"
#include "platform/ui/image.h"
#include "tests/support/day.h"

namespace {

using app::ACTION;
using app::CURRENTSTATE;
using nlohmann::json;
using support::habitJson;

// Checks the list that precedes a routine: it shows the habits and a reflection text, counts down,
// and then offers the button that starts the first habit. start() launches the app with the given
// settings, show() brings up the morning or evening list, and h->advance() moves the simulated
// time through the 30 or 20 seconds of the count-down. The same screen also serves as the welcome,
// which has no count-down and starts an intro activity. Tests put their texts into app::configjson
// between the launch and the showing that reads them.
json settings(json morning, json evening) {
  return support::daySettings(std::move(morning), std::move(evening), json::array({habitJson("Walk", 30)}));
}

// The first habits differ in name and length, so the button title tells which routine was taken:
// 60 seconds give 1 minute Water, 300 give 5 minutes Tidy.
json dayOf() {
  return settings(json::array({habitJson("Water", 60), habitJson("Stretch", 120)}),
                  json::array({habitJson("Tidy", 300), habitJson("Plan", 60)}));
}

class RoutineListTest : public support::DayOfUseTest {
 protected:
  // 08:00 of a working day whose morning routine is done: nothing shows until a test shows it.
  void start(const json& doc = dayOf()) {
    // Several tests call this once per case, so that a case begins from a new launch and not from
    // the screen the last one left.
    launchUsedBefore({}, doc, "2024-01-01 07:30:00");
    ASSERT_EQ(app::currentState, CURRENTSTATE::_NOTHING_);
    onMain([] { app::mainWindowControllerObj()->showWindow(); });
  }
  void show(CURRENTSTATE routine) {
    onMain([routine] {
      // Any value other than the morning shows the evening list.
      if (routine == CURRENTSTATE::_MORNING_HABIT_)
        app::mainViewControllerObj()->showAllMorningHabits();
      else
        app::mainViewControllerObj()->showAllEveningHabits();
    });
  }
  app::firstViewController& list() { return *app::firstViewControllerObj(); }
  std::vector<std::string> rows() {
    std::vector<std::string> texts;
    // The texts are read from the row views themselves. Subviews of another class are passed over,
    // and the order is that of the table's subviews.
    for (const auto& row : list().tblViewHabits->subviews())
      if (auto cell = std::dynamic_pointer_cast<app::tblCellHabits>(row))
        texts.push_back(cell->lblTitle->stringValue());
    return texts;
  }
  // Counts live timers by name, which exposes a second count-down or one left running after the
  // end.
  size_t countDowns() { return h->host().virtualExecutor().liveTimerCount("reflectionCountDown"); }
};

TEST(ReflectionCountDownText, MinutesAndSecondsOfTheHourNeverNegative) {
  // The count-down form drops whole hours and stops at zero: 3605 seconds are one hour and 5
  // seconds and read 00:05, while -4 reads 00:00.
  struct Case {
    int64_t remaining;
    const char* text;
  } cases[] = {{30, "00:30"},   {29, "00:29"},   {0, "00:00"}, {61, "01:01"},
               {3599, "59:59"}, {3605, "00:05"}, {-4, "00:00"}};
  for (const auto& c : cases)
    EXPECT_EQ(app::durationText(c.remaining, app::DurationForm::countDown), c.text) << c.remaining;
}

// The start button stays hidden through the last moment of the count-down and appears with the
// tick that shows 00:00, in the same step as the label goes.
TEST_F(RoutineListTest, CountDownHidesTheStartButtonUntilItsLastTick) {
  struct Case {
    CURRENTSTATE routine;
    int seconds;
    const char* firstLabel;
  } cases[] = {{CURRENTSTATE::_MORNING_HABIT_, 30, "00:30"}, {CURRENTSTATE::_EVENING_HABIT_, 20, "00:20"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    start();
    show(c.routine);
    EXPECT_TRUE(list().isTimerGoingOn);
    EXPECT_TRUE(list().btnStartFirstHabit->isHidden());
    EXPECT_FALSE(list().lbltimer->isHidden());
    EXPECT_EQ(list().lbltimer->stringValue(), c.firstLabel);
    EXPECT_EQ(countDowns(), 1u);

    h->advance(1);
    EXPECT_EQ(list().lbltimer->stringValue(), app::durationText(c.seconds - 1, app::DurationForm::countDown));
    // With one second already passed this reaches 29.999 of 30 (or 19.999 of 20): the last tick
    // has not come, so the label still shows 00:01.
    h->advance(c.seconds - 1 - 0.001);
    EXPECT_TRUE(list().btnStartFirstHabit->isHidden());
    EXPECT_TRUE(list().isTimerGoingOn);
    EXPECT_EQ(list().lbltimer->stringValue(), "00:01");
    EXPECT_FALSE(h->canClick("btnStartFirstHabit"));

    // The missing millisecond brings the final tick, which swaps label and button and ends the
    // timer together.
    h->advance(0.001);
    EXPECT_FALSE(list().btnStartFirstHabit->isHidden());
    EXPECT_TRUE(list().lbltimer->isHidden());
    EXPECT_EQ(list().lbltimer->stringValue(), "00:00");
    EXPECT_FALSE(list().isTimerGoingOn);
    EXPECT_EQ(countDowns(), 0u);
  }
}

TEST_F(RoutineListTest, ASecondStartDuringTheCountDownNeitherRestartsNorChangesIt) {
  start();
  show(CURRENTSTATE::_MORNING_HABIT_);
  h->advance(10);
  onMain([this] { list().startTimer(20); });
  EXPECT_EQ(countDowns(), 1u);
  // The end time cannot tell a restart apart here: 10 seconds gone plus a new 20 also make 30. The
  // unchanged total duration can.
  EXPECT_EQ(list().countDown.totalDuration(), 30);
  h->advance(19.999);
  EXPECT_TRUE(list().btnStartFirstHabit->isHidden());
  h->advance(0.001);
  EXPECT_FALSE(list().btnStartFirstHabit->isHidden());
}

TEST_F(RoutineListTest, EachRoutineListsItsHabitsAndTitlesTheButtonForTheFirst) {
  start();
  show(CURRENTSTATE::_MORNING_HABIT_);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1.   Water", "2.   Stretch"}));
  EXPECT_EQ(list().lblTitle->stringValue(), app::startMorningHabitTitleText);
  EXPECT_EQ(list().btnStartFirstHabit->title(), "Start 1 minute Water");
  EXPECT_EQ(list().btnStartFirstHabit->toolTip(), "Start 1 minute Water");
  EXPECT_TRUE(list().lblSubTitle->isHidden());
  EXPECT_FALSE(list().tblViewHabits->isHidden());
  // The rows are real views of the window: a user (and a snapshot) finds them.
  EXPECT_NE(h->snapshot().dump().find("2.   Stretch"), std::string::npos);
  ASSERT_TRUE(h->click("1.   Water"));
  EXPECT_EQ(app::currentAction, ACTION::_READY_) << "selecting a row does nothing";

  // Lets the morning count-down end, so that the evening list is shown with none still running.
  h->advance(30);
  show(CURRENTSTATE::_EVENING_HABIT_);
  // The evening rows replace the morning ones; leftover rows would show here as extra entries.
  EXPECT_EQ(rows(), (std::vector<std::string>{"1.   Tidy", "2.   Plan"}));
  EXPECT_EQ(list().lblTitle->stringValue(), app::startEveningHabitTitleText);
  EXPECT_EQ(list().btnStartFirstHabit->title(), "Start 5 minutes Tidy");
}

TEST_F(RoutineListTest, ReflectionTextsComeFromActivityInfoWhenTheyAreTexts) {
  struct Case {
    // A null here means that the whole section is left out, which differs from a section with an
    // unusable value; both end at the built-in text.
    json activityInfo;
    CURRENTSTATE routine;
    std::string expectedStart;
  } cases[] = {
      {json(nullptr), CURRENTSTATE::_MORNING_HABIT_, "Before you begin, take 30 seconds to visualise"},
      {json{{"beforeYouBeginText", 7}}, CURRENTSTATE::_MORNING_HABIT_, "Before you begin, take 30 seconds"},
      {json{{"beforeYouBeginText", "Picture it."}}, CURRENTSTATE::_MORNING_HABIT_, "Picture it."},
      {json(nullptr), CURRENTSTATE::_EVENING_HABIT_, "Before you start, take a few moments"},
      {json{{"beforeYouStartText", "Why?"}, {"beforeYouBeginText", "no"}}, CURRENTSTATE::_EVENING_HABIT_,
       "Why?"},
  };
  // Each routine has its own key: the evening takes beforeYouStartText and ignores the
  // beforeYouBeginText given beside it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expectedStart);
    start();
    onMain([&c] {
      app::configjson = c.activityInfo.is_null() ? json::object() : json{{"activityInfo", c.activityInfo}};
    });
    show(c.routine);
    const std::string text = list().lblBeforeYouStart->stringValue();
    EXPECT_EQ(text.rfind(c.expectedStart, 0), 0u) << text;
    EXPECT_FALSE(list().lblBeforeYouStart->isHidden());
  }
  start();
  onMain([] { app::configjson = json::object(); });
  show(CURRENTSTATE::_MORNING_HABIT_);
  // The lengths in bytes, 350 here and 352 for the evening, cover the complete built-in texts, of
  // which the table compared just the beginning.
  EXPECT_EQ(list().lblBeforeYouStart->stringValue().size(), 350u);
  h->advance(30);
  show(CURRENTSTATE::_EVENING_HABIT_);
  const std::string evening = list().lblBeforeYouStart->stringValue();
  EXPECT_EQ(evening.size(), 352u);
  EXPECT_NE(evening.find("\"limbic friction\""), std::string::npos);
}

TEST_F(RoutineListTest, OnlyTheMorningWithMotionShowsTheAnimatedImage) {
  struct Case {
    CURRENTSTATE routine;
    bool reducedMotion;
    // Without the image the view's height shrinks from 160 to 40, and the top and bottom spaces
    // become 35 and 5 instead of 15 and 0.
    std::optional<std::string> image;
    double height, top, bottom;
  } cases[] = {
      {CURRENTSTATE::_MORNING_HABIT_, false, "Waking up _ SMall", 160, 15, 0},
      {CURRENTSTATE::_MORNING_HABIT_, true, std::nullopt, 40, 35, 5},
      {CURRENTSTATE::_EVENING_HABIT_, false, std::nullopt, 40, 35, 5},
      {CURRENTSTATE::_EVENING_HABIT_, true, std::nullopt, 40, 35, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height + (c.reducedMotion ? 1000 : 0));
    start();
    onMain([&c] { app::kIsReducedMotion = c.reducedMotion; });
    show(c.routine);
    const auto& img = list().imgView->image();
    EXPECT_EQ(img ? std::optional<std::string>(img->name) : std::nullopt, c.image);
    // Animation goes with the image: where none is expected, the view must not animate either.
    EXPECT_EQ(list().imgView->animates(), c.image.has_value());
    EXPECT_EQ(list().imgViewHeight->constant(), c.height);
    EXPECT_EQ(list().imgViewTopSpace->constant(), c.top);
    EXPECT_EQ(list().imgViewBottomSpace->constant(), c.bottom);
  }
}

TEST_F(RoutineListTest, TheStartButtonStartsTheFirstHabitOfTheRoutineShown) {
  struct Case {
    CURRENTSTATE routine;
    int seconds;
  } cases[] = {{CURRENTSTATE::_MORNING_HABIT_, 30}, {CURRENTSTATE::_EVENING_HABIT_, 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    start();
    show(c.routine);
    // The button is hidden until the whole count-down has passed, so an earlier click could not
    // reach it.
    h->advance(c.seconds);
    ASSERT_TRUE(h->click("btnStartFirstHabit"));
    EXPECT_EQ(app::currentState, c.routine);
    EXPECT_EQ(app::currentAction, ACTION::_RUNNING_);
    EXPECT_EQ(app::currentHabitIndex, 0);
  }
}

// A routine without habits never offers a start: the button stays hidden after the count-down,
// and a call of the action (the Return key's path) starts nothing.
TEST_F(RoutineListTest, ARoutineWithoutHabitsOffersNoStart) {
  start(settings(json::array(), json::array({habitJson("Tidy", 60)})));
  show(CURRENTSTATE::_MORNING_HABIT_);
  EXPECT_TRUE(rows().empty());
  h->advance(30);
  EXPECT_FALSE(list().isTimerGoingOn);
  EXPECT_TRUE(list().btnStartFirstHabit->isHidden());
  // The direct call gets past the hidden button, so the action itself must notice that there is no
  // first habit.
  onMain([this] { list().btnStartFirstHabitClicked(); });
  EXPECT_EQ(app::currentAction, ACTION::_READY_);
  EXPECT_EQ(app::currentHabitIndex, -1);

  // The evening list that follows has a habit: its count-down ends with the button.
  show(CURRENTSTATE::_EVENING_HABIT_);
  // The empty routine left the button hidden. The evening must keep it so for its own 20 seconds
  // and then bring it back.
  EXPECT_TRUE(list().btnStartFirstHabit->isHidden());
  h->advance(20);
  EXPECT_FALSE(list().btnStartFirstHabit->isHidden());
  EXPECT_EQ(list().btnStartFirstHabit->title(), "Start 1 minute Tidy");
}

TEST_F(RoutineListTest, BehindThePasswordScreenTheStartButtonDoesNothing) {
  start();
  show(CURRENTSTATE::_MORNING_HABIT_);
  h->advance(30);
  // The locked state is built from a stored password and the gate's view in the tree. The wording
  // of the password plays no part, as nothing is typed.
  h->defaults().set(app::kUserdefaultsAppPassword, os::Value::string("anything"));
  onMain([] {
    auto gate = app::enterPasswordVcObj();
    app::mainViewControllerObj()->view()->addSubview(gate->view());
  });
  onMain([this] { list().btnStartFirstHabitClicked(); });
  EXPECT_EQ(app::currentAction, ACTION::_READY_);

  // The password stays stored and just the view goes. That the same call now starts the habit
  // shows that the gate on screen is what blocks it.
  onMain([] { app::enterPasswordVcObj()->view()->removeFromSuperview(); });
  onMain([this] { list().btnStartFirstHabitClicked(); });
  EXPECT_EQ(app::currentAction, ACTION::_RUNNING_);
}

// --- the welcome -------------------------------------------------------------------------------

TEST_F(RoutineListTest, WelcomeTakesItsIntroActivityFromWelcomeInfoElseTheBuiltInOne) {
  // Two fallbacks must be kept apart: without a usable list the built-in breathing of 60 seconds
  // is taken, while an empty list or an entry with values of the wrong kind gives a nameless
  // activity of 0 seconds.
  struct Case {
    const char* what;
    json config;
    std::string title;
    // The title joins duration and name, so a missing name leaves a trailing blank in the expected
    // text.
    std::string button;
    std::string name;
    int64_t seconds;
    std::vector<std::string> videos;
  } cases[] = {
      {"no section",
       json::object(),
       "Welcome to Quorvel",
       "Start 1 minute mindful breathing",
       "mindful breathing",
       60,
       {}},
      {"section not a dictionary",
       json{{"welcomeInfo", "x"}},
       "Welcome to Quorvel",
       "Start 1 minute mindful breathing",
       "mindful breathing",
       60,
       {}},
      {"intro list of another type",
       json{{"welcomeInfo", {{"welcomeMessageHeading", "Hi"}, {"introActivities", "x"}}}},
       "Hi",
       "Start 1 minute mindful breathing",
       "mindful breathing",
       60,
       {}},
      {"first entry used",
       json{{"welcomeInfo",
             {{"introActivities", json::array({{{"name", "box breathing"},
                                                {"durationSeconds", 120},
                                                {"videoUrl", {"https://v.example/1"}}},
                                               {{"name", "second"}, {"durationSeconds", 5}}})}}}},
       "Welcome to Quorvel",
       "Start 2 minutes box breathing",
       "box breathing",
       120,
       {"https://v.example/1"}},
      {"wrong kinds in the entry",
       json{{"welcomeInfo",
             {{"introActivities",
               json::array({{{"name", 3}, {"durationSeconds", "60"}, {"videoUrl", {1}}}})}}}},
       "Welcome to Quorvel",
       "Start 0 seconds ",
       "",
       0,
       {}},
      {"empty list",
       json{{"welcomeInfo", {{"introActivities", json::array()}}}},
       "Welcome to Quorvel",
       "Start 0 seconds ",
       "",
       0,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    onMain([&c] {
      app::configjson = c.config;
      app::mainViewControllerObj()->showFirstTimeVc();
    });
    EXPECT_EQ(list().lblTitle->stringValue(), c.title);
    EXPECT_EQ(list().btnStartFirstHabit->title(), c.button);
    EXPECT_EQ(list().btnStartFirstHabit->toolTip(), c.button);
    // The welcome offers its button at once: no count-down label shows, and the list and the
    // reflection text are hidden.
    EXPECT_FALSE(list().btnStartFirstHabit->isHidden());
    EXPECT_TRUE(list().lbltimer->isHidden());
    EXPECT_TRUE(list().tblViewHabits->isHidden());
    EXPECT_TRUE(list().scrollViewHabits->isHidden());
    EXPECT_TRUE(list().lblBeforeYouStart->isHidden());
    // Stops here if no activity was set, since the lines below read through the optional.
    ASSERT_TRUE(app::introActivity.has_value());
    EXPECT_EQ(app::introActivity->name, c.name);
    EXPECT_EQ(app::introActivity->durationSeconds, c.seconds);
    EXPECT_EQ(app::introActivity->urlsArray, c.videos);
    EXPECT_EQ(app::introActivity->logQuantity, false);
    EXPECT_EQ(app::introActivity->openSpecificApps, false);
    ASSERT_NE(list().imgView->image(), std::nullopt);
    EXPECT_EQ(list().imgView->image()->name, "icon 130");
    EXPECT_EQ(list().imgViewHeight->constant(), 160);
  }
}

TEST_F(RoutineListTest, WelcomeIntroTextReplacesTheScenesOnlyWhenItIsAText) {
  start();
  // Asks for the view first, so that the label's own text can be read before a welcome changes it.
  onMain([this] { (void)list().view(); });
  const std::string sceneText = list().lblSubTitle->stringValue();
  onMain([] {
    // A number is no text, so the label keeps what the scene gave it.
    app::configjson = json{{"welcomeInfo", {{"welcomeMessageIntro", 5}}}};
    app::mainViewControllerObj()->showFirstTimeVc();
  });
  EXPECT_EQ(list().lblSubTitle->stringValue(), sceneText);
  EXPECT_FALSE(list().lblSubTitle->isHidden());
  onMain([] {
    // This showing follows without a new launch, so the intro text has to be read at each showing
    // and not once.
    app::configjson = json{{"welcomeInfo", {{"welcomeMessageIntro", "Breathe with me."}}}};
    app::mainViewControllerObj()->showFirstTimeVc();
  });
  EXPECT_EQ(list().lblSubTitle->stringValue(), "Breathe with me.");
}

TEST_F(RoutineListTest, TheWelcomesButtonStartsTheBreathingExercise) {
  start();
  onMain([] { app::mainViewControllerObj()->showFirstTimeVc(); });
  // No time is advanced before the click, as the welcome's button is available from the start.
  ASSERT_TRUE(h->click("btnStartFirstHabit"));
  EXPECT_EQ(app::currentState, CURRENTSTATE::_BREATHING_);
  EXPECT_EQ(app::currentAction, ACTION::_RUNNING_);
}

}  // namespace
