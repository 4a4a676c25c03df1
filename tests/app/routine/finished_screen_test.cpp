// The finished screen: the rows and texts of a habit's finish, the next-habit quiz rule, the main
// button's next step, the breathing-finished screen and the password overlay's guard.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/leaving/enterPasswordVc.h"
#include "app/routine/rememberNextHabitVc.h"
#include "app/routine/thirdVc.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "platform/os/value.h"
#include "tests/app/routine/routine_screens_fixture.h"

namespace {

using app::CURRENTSTATE;
using routine_test::json;
using support::at;
using support::habitJson;

// The text goes on after the check mark, so a title built from it cannot be mistaken for the
// ordinary finish title.
const char* kLastText = "<ACTIVITY> finished!\u2705 You\u2019ve earned your Quorvel. \U0001F4AA";

// The arrays are morning, evening and break. Equal morning habits make the progress move in steps
// of 10 minutes, while the evening durations all differ, so a wrong sum or a wrong position shows
// in the text.
json settings() {
  return support::daySettings(
      json::array({habitJson("Water", 600), habitJson("Stretch", 600), habitJson("Read", 600)}),
      json::array({habitJson("Tidy", 60), habitJson("Plan", 120), habitJson("Pack", 30)}),
      json::array({habitJson("Walk", 45)}));
}

class FinishedScreen : public routine_test::RoutineScreens {
 public:
  void SetUp() override { begin(settings()); }
  // A test may call this again to start over with other settings. `before` is handed to start and
  // receives the harness, so that preferences or host facts can be put in place for the new run.
  void begin(const json& s, std::function<void(support::Harness&)> before = {}) {
    start(s, std::move(before));
    // The quiz is switched off because its draw could replace the next habit's title on the
    // button. The tests that are about the quiz turn it on or set the drawn number themselves.
    onMain([] {
      app::isPromptToRememberHabit = false;
      app::lastActivityPerformedTime = at("2024-01-01 07:50:00");
      app::lastActivityFinishedText = kLastText;
    });
  }
  // The routine's state is set by the caller of a fill, as the blocking window does.
  void finishMorning(int64_t index) {
    // The index is the habit's place in the morning list. The fill writes the statistics row, sets
    // the texts and settles the quiz, so each call counts as a full finish.
    onMain([&] {
      third().morningHabitFinished(index);
      app::currentState = CURRENTSTATE::_MORNING_HABIT_;
    });
  }
  // The state differs from the morning's because the main button chooses its next step by it.
  void finishEvening(int64_t index) {
    onMain([&] {
      third().eveningHabitFinished(index);
      app::currentState = CURRENTSTATE::_EVENING_HABIT_;
    });
  }
  // With no sound played this returns an empty text, so a comparison fails cleanly; back() on an
  // empty list would be undefined.
  std::string lastSound() {
    auto s = h->sounds();
    return s.empty() ? "" : s.back();
  }
};

TEST_F(FinishedScreen, MorningHabitsWriteTheirRowAndFillTheScreen) {
  struct Case {
    int64_t index;
    const char* title;
    const char* progress;
    const char* button;
    bool gif;
    const char* sound;
  };
  // At index 0, 600 s are done and 1200 s remain, giving 10m and 20m. At index 2 nothing remains,
  // so the complete text, the last-activity title, the unlock button, the animation and the
  // routine's own sound all appear together.
  const std::vector<Case> cases = {
      {0, "Water finished!\u2705", "You have completed 10m of habits - 20m to go. You can do it!",
       "Start 10 minutes Stretch", false, "everyActivity"},
      {1, "Stretch finished!\u2705", "You have completed 20m of habits - 10m to go. You can do it!",
       "Start 10 minutes Read", false, "everyActivity"},
      {2, "Read finished!\u2705 You\u2019ve earned your Quorvel. \U0001F4AA",
       "You have completed 30m of habits.", "Unlock the machine", true, "afterMorningRoutine"},
  };
  // The whole list is compared after every finish, so a missing, doubled or reordered row is
  // caught in the round that caused it.
  std::vector<std::string> rows;
  const char* names[] = {"Water", "Stretch", "Read"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    finishMorning(c.index);
    // The last performed time is the same in all three rows, as filling the screen does not move
    // it. stamp() must be read before the clock advances at the end of the round.
    rows.push_back(std::string("morning routine,") + stamp() + "," + names[c.index] +
                   ",600,,,2024-01-01 07:50:00,,,,");
    EXPECT_EQ(h->statisticsRows(), rows);
    EXPECT_EQ(third().lblTitle->stringValue(), c.title);
    EXPECT_EQ(third().lblProgress->stringValue(), c.progress);
    EXPECT_FALSE(third().lblProgress->isHidden());
    EXPECT_EQ(third().btnMain->title(), c.button);
    EXPECT_EQ(third().btnMain->toolTip(), c.button);
    EXPECT_EQ(!third().imgViewGif->isHidden(), c.gif);
    EXPECT_TRUE(third().boxBreathingFinished->isHidden());
    EXPECT_EQ(lastSound(), c.sound);
    // Moving on a second gives each row a finish time of its own.
    h->advance(1);
  }
}

TEST_F(FinishedScreen, EveningHabitWritesAnEveningRow) {
  // Index 1 is Plan, in the middle of the list: 60 + 120 = 180 s are done, shown as 3m, and the 30
  // s of Pack are left.
  finishEvening(1);
  EXPECT_EQ(h->statisticsRows(),
            std::vector<std::string>{"evening routine," + stamp() + ",Plan,120,,,2024-01-01 07:50:00,,,,"});
  EXPECT_EQ(third().lblTitle->stringValue(), "Plan finished!\u2705");
  EXPECT_EQ(third().lblProgress->stringValue(),
            "You have completed 3m of habits - 30s to go. You can do it!");
  EXPECT_EQ(third().btnMain->title(), "Start 30 seconds Pack");
  EXPECT_TRUE(third().imgViewGif->isHidden());
  EXPECT_EQ(lastSound(), "everyActivity");
}

TEST_F(FinishedScreen, ProgressCountsConfiguredDurations) {
  // Trailing habits of 0 s give the complete text; a first habit of 0 s a duration of "0s".
  begin(support::daySettings(
      json::array({habitJson("Zero", 0), habitJson("Hour", 3930), habitJson("Nil", 0), habitJson("Nix", 0)}),
      json::array(), json::array()));
  // Zero is done and 0 + 3930 s remain: 3600 + 300 + 30, shown as 1h 5m 30s. Parts are spelled out
  // down to the second.
  finishMorning(0);
  EXPECT_EQ(third().lblProgress->stringValue(),
            "You have completed 0s of habits - 1h 5m 30s to go. You can do it!");
  finishMorning(1);
  // The complete text depends on the remaining time, not on the number of habits. Two habits of 0
  // s still follow, so the button must go on to name the next one.
  EXPECT_EQ(third().lblProgress->stringValue(), "You have completed 1h 5m 30s of habits.");
  EXPECT_EQ(third().btnMain->title(), "Start 0 seconds Nil");
}

TEST_F(FinishedScreen, TextsComeFromTheInterfaceDocumentWithEveryPlaceholderFilled) {
  onMain([] {
    // The document is replaced after the start and still takes effect, as the texts are looked up
    // at each fill. <duration> stands twice to check that every occurrence is filled.
    app::configjson = json{{"activityInfo",
                            {{"habitsProgressText", "<duration> done, <totalduration> left, <duration>!"},
                             {"habitsCompleteText", "All <duration>"}}}};
    app::activityFinishedText = "<ACTIVITY>/<ACTIVITY>";
    app::startActivityButtonText = "Go <NAME> for <TIME>";
  });
  finishMorning(0);
  EXPECT_EQ(third().lblProgress->stringValue(), "10m done, 20m left, 10m!");
  EXPECT_EQ(third().lblTitle->stringValue(), "Water/Water");
  EXPECT_EQ(third().btnMain->title(), "Go Stretch for 10 minutes");
  // Habit 1 was never finished, yet the text says 30m: the progress adds up the configured
  // durations up to the index and does not count what was really done.
  finishMorning(2);
  EXPECT_EQ(third().lblProgress->stringValue(), "All 30m");

  // A section that is not a dictionary leaves the built-in texts.
  onMain([] { app::configjson = json{{"activityInfo", "nonsense"}}; });
  // A value of the wrong type is treated like a missing one, so the screen still gets a usable
  // text.
  finishMorning(0);
  EXPECT_EQ(third().lblProgress->stringValue(),
            "You have completed 10m of habits - 20m to go. You can do it!");
}

TEST_F(FinishedScreen, QuizIsOfferedOnADrawOfFiveNeverTwiceInARow) {
  // Forty habits give 39 finishes that have a next habit to ask about, enough for the random draw
  // to show its pattern.
  json many = json::array();
  for (int i = 0; i < 40; ++i) many.push_back(habitJson(("H" + std::to_string(i)).c_str(), 60));
  begin(support::daySettings(many, json::array(), json::array()));
  onMain([] {
    // Must follow begin(), which switches the preference off.
    app::isPromptToRememberHabit = true;
    app::configjson = json{{"activityInfo", {{"whatComesNextButtonText", "Guess?"}}}};
  });
  int offers = 0;
  bool offeredBefore = false;
  // Stops before index 39, the last habit: nothing comes after it, so no quiz could be offered
  // there.
  for (int64_t i = 0; i < 39; ++i) {
    SCOPED_TRACE(i);
    finishMorning(i);
    const bool offered = third().btnMain->title() == "Guess?";
    // The button announces the quiz exactly when it would open it.
    EXPECT_EQ(offered, third().randomIntToRememberNextHabit == 5);
    // This flag carries the offer over to the next finish, which reads it to hold back a second
    // quiz in a row.
    EXPECT_EQ(app::isPromptToRememberHabitShowedInLastHabit, offered);
    if (!offered) {
      EXPECT_EQ(third().btnMain->title(), "Start 1 minute H" + std::to_string(i + 1));
    }
    EXPECT_FALSE(offered && offeredBefore);
    // After an offer the next finish does not draw at all. The number is set to 0, so the 5 from
    // the earlier offer cannot open another quiz.
    if (offeredBefore) {
      EXPECT_EQ(third().randomIntToRememberNextHabit, 0);
    }
    offers += offered;
    offeredBefore = offered;
  }
  // Without this the loop would also pass if the quiz were never offered.
  EXPECT_GT(offers, 0);
}

TEST_F(FinishedScreen, WithThePreferenceOffNoDrawAndNoStaleQuiz) {
  onMain([&] {
    // The state an earlier offer would leave behind, with the preference since turned off.
    third().randomIntToRememberNextHabit = 5;
    app::isPromptToRememberHabitShowedInLastHabit = true;
  });
  finishMorning(0);
  // The fill clears the number even though it draws nothing. A leftover 5 would make the button
  // open a quiz that its title does not announce.
  EXPECT_EQ(third().randomIntToRememberNextHabit, 0);
  EXPECT_TRUE(app::isPromptToRememberHabitShowedInLastHabit);  // left as it was
  EXPECT_EQ(third().btnMain->title(), "Start 10 minutes Stretch");
  // The first line logged during the press names the step taken, so it tells the move to the next
  // habit apart from an opened quiz.
  const auto lines = linesDuring([&] { third().btnMainClicked(); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "current changeMorningHabit called");
}

TEST_F(FinishedScreen, QuizOpensOverTheScreenAndItsStartGoesToTheNextHabit) {
  finishMorning(0);
  onMain([&] {
    app::currentHabitIndex = 0;
    // The number is set by hand after the fill, because with the preference off the fill itself
    // resets it to 0.
    third().randomIntToRememberNextHabit = 5;
    third().btnMainClicked();
  });
  auto quiz = app::rememberNextHabitVcObj;
  ASSERT_NE(quiz, nullptr);
  EXPECT_TRUE(third().boxBg->isHidden());
  // The quiz lies inside this screen's view with the card hidden beneath it, so it is not a screen
  // of its own and the routine state stays as it was.
  EXPECT_EQ(quiz->view()->superview(), third().view().get());
  // Opening the quiz uses up the number. The second press, made by the quiz's start, therefore
  // moves on to the next habit instead of opening the quiz again.
  EXPECT_EQ(third().randomIntToRememberNextHabit, 0);
  EXPECT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);

  // The quiz's start removes it, shows the card and presses the main button again.
  const auto lines = linesDuring([&] {
    quiz->view()->removeFromSuperview();
    third().boxBg->setHidden(false);
    third().btnMainClicked(quiz.get());
  });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "current changeMorningHabit called");
}

TEST_F(FinishedScreen, NextFillRemovesALeftOverQuiz) {
  finishMorning(0);
  onMain([&] {
    third().randomIntToRememberNextHabit = 5;
    third().btnMainClicked();
  });
  ASSERT_TRUE(third().boxBg->isHidden());
  // Here the quiz's own start is never pressed, so nothing but the next fill can remove it. If it
  // stayed, the new texts would sit on a hidden card.
  finishMorning(1);
  EXPECT_FALSE(third().boxBg->isHidden());
  // The quiz object still exists; it is just taken out of the view tree.
  EXPECT_EQ(app::rememberNextHabitVcObj->view()->superview(), nullptr);
}

TEST_F(FinishedScreen, MainButtonLeadsOnByStateAndPosition) {
  struct Case {
    const char* what;
    std::function<void(app::thirdVc&)> set;
    // The first line logged by the press identifies the step. An empty text asks for no line at
    // all.
    const char* firstLine;  // "" : nothing happens
  };
  // Empty activities are enough, because the button decides by the number in each list, the flag
  // and the last index. The helper also sets the break state, so the cases that use it do not.
  auto breakLists = [](int mandatory, int optional, bool going) {
    app::arrActivitiesIncludeInEveryBreak.assign(static_cast<size_t>(mandatory), app::breakActivity{});
    app::arrActivitiesExcludeInEveryBreak.assign(static_cast<size_t>(optional), app::breakActivity{});
    app::isAnyMandatoryActivityIncluded = mandatory > 0;
    app::isMandatoryActivityGoing = going;
    app::currentState = CURRENTSTATE::_ACTIVITY_;
  };
  const std::vector<Case> cases = {
      {"morning, a habit follows",
       [](auto& t) {
         t.lastHabitIndex = 0;
         app::currentState = CURRENTSTATE::_MORNING_HABIT_;
       },
       "current changeMorningHabit called"},
      {"morning, the last habit, whatever the draw",
       [](auto& t) {
         // Index 2 is the last of three habits. A 5 would open the quiz elsewhere, but with no
         // next habit to ask about the routine simply ends.
         t.lastHabitIndex = 2;
         t.randomIntToRememberNextHabit = 5;
         app::currentState = CURRENTSTATE::_MORNING_HABIT_;
       },
       "morning habit Finished"},
      {"evening, a habit follows",
       [](auto& t) {
         t.lastHabitIndex = 1;
         app::currentState = CURRENTSTATE::_EVENING_HABIT_;
       },
       "current changeEveningHabit called"},
      {"break start screen",
       [&](auto& t) {
         breakLists(0, 2, false);
         // With no activity finished, the press starts the announced one. Any index from 0 up
         // would be taken as a finish and lead past it.
         t.lastActivityIndex = -1;
       },
       "current startCurrentActivity called"},
      {"mandatory, another follows",
       [&](auto& t) {
         breakLists(2, 1, true);
         t.lastActivityIndex = 0;
       },
       "current changeActivity called"},
      {"last mandatory, optional ones exist",
       [&](auto& t) {
         // 1 + 1 reaches the count of 2, so the mandatory ones are through, and the one optional
         // entry still gives the break another step.
         breakLists(2, 1, true);
         t.lastActivityIndex = 1;
       },
       "current changeActivity called"},
      {"last mandatory, no optional ones",
       [&](auto& t) {
         breakLists(2, 0, true);
         t.lastActivityIndex = 1;
       },
       "Break Activities Finished"},
      {"the optional activity after the mandatory ones",
       [&](auto& t) {
         // With the flag off, index 0 refers to the optional list. Read against the two mandatory
         // ones it would wrongly look as if another followed.
         breakLists(2, 1, false);
         t.lastActivityIndex = 0;
       },
       "Break Activities Finished"},
      {"the break's single activity",
       [&](auto& t) {
         // Two optional activities are listed, but a break without mandatory ones runs just one,
         // so its finish is the end.
         breakLists(0, 2, false);
         t.lastActivityIndex = 1;
       },
       "Break Activities Finished"},
      {"breathing", [](auto&) { app::currentState = CURRENTSTATE::_BREATHING_; }, "breathing Finished"},
      {"shut-off screen state", [](auto&) { app::currentState = CURRENTSTATE::_SHUTOFFMAC_; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh start for each case, since a press changes the routine state and the screen.
    begin(settings());
    onMain([&] {
      third().morningHabitFinished(0);
      third().lblProgress->setHidden(false);
      third().imgViewGif->setHidden(false);
      third().boxBreathingFinished->setHidden(false);
      // Comes after the fill and the forced views, so that the case's own index, number and state
      // replace what the fill left. All three views are shown first to make their hiding visible.
      c.set(third());
    });
    const auto lines = linesDuring([&] { third().btnMainClicked(); });
    if (*c.firstLine) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.front(), c.firstLine);
    } else {
      EXPECT_TRUE(lines.empty());
    }
    // The views are hidden on every press, even in the state where no step follows.
    EXPECT_TRUE(third().lblProgress->isHidden());
    EXPECT_TRUE(third().imgViewGif->isHidden());
    EXPECT_TRUE(third().boxBreathingFinished->isHidden());
  }
}

TEST_F(FinishedScreen, LastMandatoryActivityClearsTheFlagBeforeTheOptionalOne) {
  onMain([&] {
    // One mandatory activity makes index 0 the last of its list, with an optional one still to
    // run.
    app::arrActivitiesIncludeInEveryBreak.assign(1, app::breakActivity{});
    app::arrActivitiesExcludeInEveryBreak.assign(1, app::breakActivity{});
    app::isAnyMandatoryActivityIncluded = true;
    app::isMandatoryActivityGoing = true;
    app::currentState = CURRENTSTATE::_ACTIVITY_;
    third().lastActivityIndex = 0;
    third().btnMainClicked();
  });
  // The flag decides which list an index belongs to and whether a finish ends the break. It has to
  // be off before the optional activity runs, or that finish would be judged against the mandatory
  // list.
  EXPECT_FALSE(app::isMandatoryActivityGoing);
}

TEST_F(FinishedScreen, PasswordOverlayMakesTheButtonDoNothing) {
  begin(settings(), [](support::Harness& hh) {
    // A stored password alone must not block the button; the first half of the test shows this
    // before the overlay is added.
    hh.defaults().set(app::kUserdefaultsAppPassword, os::Value::string("stored"));
  });
  finishMorning(0);
  // Stored but not showing: the button works.
  auto works = linesDuring([&] {
    app::currentHabitIndex = 0;
    third().btnMainClicked();
  });
  ASSERT_FALSE(works.empty());
  EXPECT_EQ(works.front(), "current changeMorningHabit called");

  // The first press hid the views and moved on, so the screen is filled again to give the second
  // press a known start.
  finishMorning(0);
  onMain([&] {
    auto password = app::enterPasswordVcObj();
    // Being in the view tree is what makes the overlay count as showing.
    vc().view()->addSubview(password->view());
  });
  const auto ignored = linesDuring([&] { third().btnMainClicked(); });
  EXPECT_TRUE(ignored.empty());
  EXPECT_FALSE(third().lblProgress->isHidden());  // not even the views change
  EXPECT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
}

TEST_F(FinishedScreen, BreathingFinishedNamesTheIntroActivity) {
  struct Case {
    const char* what;
    json document;
    const char* title;
  };
  // The title takes the name of the first intro activity, but only from a list made up entirely of
  // activities: one stray 7 after a valid entry brings back the built-in name. An empty list is
  // still a valid list, so its name is empty and the title begins with a space.
  const std::vector<Case> cases = {
      {"no document", json::object(),
       "Breathing finished!\u2705 You\u2019ve earned your Quorvel. \U0001F4AA"},
      {"intro list not a list", json{{"welcomeInfo", {{"introActivities", "x"}}}},
       "Breathing finished!\u2705 You\u2019ve earned your Quorvel. \U0001F4AA"},
      // Not a list of activities: the built-in breathing ran, and the title names it.
      {"intro list of texts", json{{"welcomeInfo", {{"introActivities", json::array({"Box breath"})}}}},
       "Breathing finished!\u2705 You\u2019ve earned your Quorvel. \U0001F4AA"},
      {"intro list with a text after an activity",
       json{{"welcomeInfo", {{"introActivities", json::array({{{"name", "Box breath"}}, 7})}}}},
       "Breathing finished!\u2705 You\u2019ve earned your Quorvel. \U0001F4AA"},
      {"empty intro list", json{{"welcomeInfo", {{"introActivities", json::array()}}}},
       " finished!\u2705 You\u2019ve earned your Quorvel. \U0001F4AA"},
      {"first entry's name",
       json{{"welcomeInfo", {{"introActivities", json::array({{{"name", "Box breath"}}})}}}},
       "Box breath finished!\u2705 You\u2019ve earned your Quorvel. \U0001F4AA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    onMain([&] {
      app::configjson = c.document;
      third().breathingFinished();
    });
    EXPECT_EQ(third().lblTitle->stringValue(), c.title);
    EXPECT_EQ(third().btnMain->title(), "Unlock the machine");
    // Breathing has its own box on this screen, shown in place of the progress text and the
    // animation that end a morning routine.
    EXPECT_FALSE(third().boxBreathingFinished->isHidden());
    EXPECT_TRUE(third().lblProgress->isHidden());
    EXPECT_TRUE(third().imgViewGif->isHidden());
  }
  // Checked once after the loop, as rows and sounds would have piled up over the cases. Breathing
  // counts as neither a habit nor a break activity.
  EXPECT_TRUE(h->statisticsRows().empty());
  EXPECT_TRUE(h->sounds().empty());
}

TEST_F(FinishedScreen, FirstLoadSetsTheAnimationAndTheWelcomeEndMessage) {
  // Asking for the view is what loads it; the animation and the message are set during that load,
  // before any finish fills the screen.
  onMain([&] { (void)third().view(); });
  ASSERT_TRUE(third().imgViewGif->image().has_value());
  EXPECT_EQ(third().imgViewGif->image()->name, "Smile _Small");
  EXPECT_TRUE(third().imgViewGif->animates());
  EXPECT_TRUE(third().boxBreathingFinished->isHidden());
  // rfind with position 0 finds a match at the very start or none, so this checks how the text
  // begins and leaves the rest open.
  EXPECT_EQ(third().lblSubTitle->stringValue().rfind("Hope you feel calmer.", 0), 0u);

  // A new start is needed because the preference acts when the view is first loaded. With reduced
  // motion no image is set at all, rather than a still one.
  begin(settings(), [](support::Harness& hh) {
    hh.defaults().set(app::kUserdefaultsReducedMotion, os::Value::boolean(true));
  });
  onMain([&] { (void)third().view(); });
  EXPECT_FALSE(third().imgViewGif->image().has_value());
}

// A desktop that shows no status item: the welcome's end sends the person to a second start, not
// to an icon that is not there, whatever the downloaded texts say.
TEST_F(FinishedScreen, WhereNoStatusItemShowsTheWelcomeEndPromisesNoIcon) {
  begin(settings(), [](support::Harness& hh) { hh.host().setStatusItemsShow(false); });
  onMain([&] {
    // The downloaded text holds the word both plainly and as a placeholder, so any use of it would
    // leave "icon" in the message and fail the search below.
    app::configjson = json{{"welcomeInfo", {{"welcomeEndMessage", "Click the icon <icon> up there."}}}};
    (void)third().view();
  });
  const std::string text = third().lblSubTitle->stringValue();
  EXPECT_EQ(text.find("icon"), std::string::npos) << text;
  EXPECT_NE(text.find("start Quorvel again"), std::string::npos) << text;
  // The desktop entry's actions are the status menu's other rows there.
  for (const char* action : {"Start a Focus Block", "Export Statistics", "Quit"})
    EXPECT_NE(text.find(action), std::string::npos) << action << " in " << text;
}

}  // namespace

namespace {

// As a person lives it: the finished screens that go on to a next habit or activity keep the Abort
// button beside them; the one whose main button unlocks the machine (the routine or the break is
// over) has nothing left to abort.
class FinishedAbortTest : public support::DayOfUseTest {};

TEST_F(FinishedAbortTest, TheUnlockTheMachineScreenHasNoAbort) {
  support::HarnessOptions o;
  o.start = "2024-01-02 07:30:00";
  launchUsedBefore(o, support::daySettings(json::array({habitJson("Water", 60), habitJson("Stretch", 60)}),
                                           json::array(), json::array({habitJson("Walk", 30)})));
  // Both helpers look the controller up at each call, so they report the screen as it is at that
  // moment. The unlock is recognised by the same text the app puts on the button.
  auto abortShown = [] { return !app::mainViewControllerObj()->btnAbort->isHidden(); };
  auto unlockOffered = [] { return app::thirdVcObj()->btnMain->title() == app::unlockMachineButtonText; };
  h->advance(30);
  ASSERT_TRUE(h->click("btnStartFirstHabit"));
  // One second more than the habit's 60, so the count has run out and the finished screen is up.
  h->advance(61);
  ASSERT_EQ(app::currentAction, app::ACTION::_FINISHED_);
  EXPECT_FALSE(unlockOffered());
  EXPECT_TRUE(abortShown()) << "the first habit finished, the second to come";
  ASSERT_TRUE(h->click("btnMain"));
  h->advance(61);
  ASSERT_EQ(app::currentAction, app::ACTION::_FINISHED_);
  ASSERT_TRUE(unlockOffered());
  // The second habit is the last, so the button now unlocks and the abort must be gone. The first
  // finish showed the opposite on the same screen, so the button has to be set anew at each fill.
  EXPECT_FALSE(abortShown()) << "the routine is over";
  ASSERT_TRUE(h->click("btnMain"));

  // The day's break: its one activity done, the break is over too.
  h->advance(50 * 60 + 5);
  // 50 × 60 + 5 = 3005 seconds after the unlock, the break has come by the clock, without its
  // schedule being fired by hand.
  ASSERT_EQ(app::currentState, CURRENTSTATE::_ACTIVITY_);
  EXPECT_TRUE(abortShown()) << "the break's start screen";
  ASSERT_TRUE(h->click("btnMain"));
  // Walk lasts 30 seconds, and one more takes the count past its end.
  h->advance(31);
  ASSERT_EQ(app::currentAction, app::ACTION::_FINISHED_);
  ASSERT_TRUE(unlockOffered());
  // The abort was visible on the start screen of this same break, so it is the break's end that
  // hides it, not the break state.
  EXPECT_FALSE(abortShown()) << "the break is over";
}

}  // namespace
