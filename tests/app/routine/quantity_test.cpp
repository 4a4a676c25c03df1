// The quantity screen: the count field's rules, the row OK writes for each routine, Cancel, the
// question and the screen's texts, and the prompt after a habit that asks for a quantity.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/routine/ViewController.h"
#include "app/routine/logQuantityVc.h"
#include "app/routine/thirdVc.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "tests/app/routine/routine_screens_fixture.h"

namespace {

using app::CURRENTSTATE;
using routine_test::json;
using support::at;
using support::habitJson;

// Opens the quantity screen on a simulated machine and checks what its buttons do to the
// statistics rows and to the views. A test brings the screen up through show() or by ending habit
// 0, types with typeCount() and calls the OK or Cancel handler. UI work runs inside onMain, and
// the results are read from the labels, the view tree and h->statisticsRows(). The expected rows
// rest on two things fixed in SetUp: the habit that asks for a quantity and the last activity
// time.
class QuantityScreen : public routine_test::RoutineScreens {
 public:
  void SetUp() override {
    json counted = habitJson("Push-ups", 30);
    counted["logQuantity"] = true;
    counted["logQuantityQuestion"] = "How many <activity> today?";
    start(support::daySettings(json::array({counted, habitJson("Water", 60)}), json::array(), json::array()));
    // This time is the seventh column of the rows expected below, so it is pinned to make whole
    // rows comparable.
    onMain([] { app::lastActivityPerformedTime = at("2024-01-01 07:59:30"); });
  }
  void show(const std::string& name, const std::string& duration, std::optional<std::string> question,
            CURRENTSTATE state) {
    onMain([&] {
      // The screen is laid over the others first and then filled; after a reset the count is empty
      // and OK is disabled until an edit.
      vc().showLogQuantityView();
      quantity().resetData(name, duration, question, state);
    });
  }
  void typeCount(const std::string& text) {
    onMain([&] { quantity().textFieldCount->userTyped(text); });
  }
};

TEST_F(QuantityScreen, CountFieldKeepsTheLeadingIntegerAndCapsLongOnes) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  // The results fit a limit of four characters on the cleaned text, sign included: "-12" has three
  // and stays, "-1234" has five and becomes 9999. Leading zeros go before the limit applies, so
  // "00123" gives 123 while "000012345" still leaves five digits.
  const std::vector<Case> cases = {
      {"12a", "12"},
      {"abc", "0"},
      {"", "0"},
      {"00123", "123"},
      {"1234", "1234"},
      {"12345", "9999"},
      {"000012345", "9999"},
      {"-12", "-12"},
      {"-1234", "9999"},
      {" 7", "7"},
      {"+8", "8"},
      {"-0", "0"},
      {"123456789012345678901234567890", "9999"},
  };
  show("Push-ups", "30", std::nullopt, CURRENTSTATE::_MORNING_HABIT_);
  // The cases run on one showing without a reset, so each entry replaces the previous one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(app::quantityFieldText(c.typed), c.shown);
    typeCount(c.typed);
    EXPECT_EQ(quantity().textFieldCount->stringValue(), c.shown);
    EXPECT_TRUE(quantity().btnOk->isEnabled());
  }
}

TEST_F(QuantityScreen, OkWritesTheRowOfTheRoutineAndUncoversTheScreenBeneath) {
  struct Case {
    CURRENTSTATE state;
    const char* logType;
  };
  const std::vector<Case> cases = {{CURRENTSTATE::_MORNING_HABIT_, "morning routine"},
                                   {CURRENTSTATE::_EVENING_HABIT_, "evening routine"},
                                   {CURRENTSTATE::_ACTIVITY_, "break"},
                                   {CURRENTSTATE::_SHUTOFFMAC_, ""}};
  // Rows accumulate over the cases, so the comparison also proves that earlier rows stay untouched
  // and in order.
  std::vector<std::string> rows;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logType);
    show("Push-ups", "30", std::nullopt, c.state);
    EXPECT_TRUE(quantityShowing());
    typeCount("25");
    onMain([&] { quantity().btnOkClicked(); });
    // With no question given, the built-in one is written, its activity placeholder left unfilled.
    rows.push_back(std::string(c.logType) + "," + stamp() +
                   ",Push-ups,30,How many <activity> did you do?,25,2024-01-01 07:59:30,,,,");
    EXPECT_EQ(h->statisticsRows(), rows);
    EXPECT_FALSE(quantityShowing());
    EXPECT_EQ(quantity().view()->superview(), nullptr);
    // A second OK of the closed screen writes nothing.
    onMain([&] { quantity().btnOkClicked(); });
    EXPECT_EQ(h->statisticsRows().size(), rows.size());
    h->advance(1);
  }
}

TEST_F(QuantityScreen, QuestionWithACommaIsQuotedInTheRow) {
  show("Laps", "300", std::string("Laps, \"roughly\"?"), CURRENTSTATE::_ACTIVITY_);
  typeCount("7");
  onMain([&] { quantity().btnOkClicked(); });
  // A field holding a comma is wrapped in quotes and its inner quotes are doubled, so the comma
  // does not split the column.
  EXPECT_EQ(h->statisticsRows(),
            std::vector<std::string>{"break," + stamp() +
                                     ",Laps,300,\"Laps, \"\"roughly\"\"?\",7,2024-01-01 07:59:30,,,,"});
}

TEST_F(QuantityScreen, CancelWritesNothingAndLeavesTheScreenBeneath) {
  onMain([&] {
    // With the preference off no quiz is drawn, so the main button must name the next habit rather
    // than announce the quiz.
    app::isPromptToRememberHabit = false;
    app::currentHabitIndex = 0;
    vc().morningHabitOver();  // habit 0 asks for a quantity
  });
  ASSERT_TRUE(quantityShowing());
  typeCount("12");
  onMain([&] { quantity().btnCancelClicked(); });
  EXPECT_FALSE(quantityShowing());
  EXPECT_TRUE(h->statisticsRows().empty());
  EXPECT_EQ(app::currentState, CURRENTSTATE::_MORNING_HABIT_);
  EXPECT_EQ(app::currentAction, app::ACTION::_FINISHED_);
  EXPECT_EQ(third().btnMain->title(), "Start 1 minute Water");
}

TEST_F(QuantityScreen, HabitAskingAQuantityIsLoggedByTheScreen) {
  onMain([&] {
    app::currentHabitIndex = 0;
    third().morningHabitFinished(0);
  });
  EXPECT_TRUE(h->statisticsRows().empty());
  ASSERT_TRUE(quantityShowing());
  // Laid over everything in the blocking window.
  EXPECT_EQ(vc().view()->subviews().back().get(), quantity().view().get());
  EXPECT_EQ(quantity().lblSubTitle->stringValue(), "How many Push-ups today?");
  // OK is not possible before an edit.
  EXPECT_FALSE(quantity().btnOk->isEnabled());
  // Calling the handler directly bypasses the disabled button, so the handler itself has to refuse
  // before an edit.
  onMain([&] { quantity().btnOkClicked(); });
  EXPECT_TRUE(h->statisticsRows().empty());
  typeCount("40");
  onMain([&] { quantity().btnOkClicked(); });
  // The label shows the name filled in, while the row keeps the question as the settings hold it.
  EXPECT_EQ(h->statisticsRows(),
            std::vector<std::string>{"morning routine," + stamp() +
                                     ",Push-ups,30,How many <activity> today?,40,2024-01-01 07:59:30,,,,"});
}

TEST_F(QuantityScreen, EachShowingStartsAfreshWithTheTextsReadOnce) {
  onMain([] {
    // A number where a text belongs leaves the built-in text, so the cancel button still reads
    // Cancel.
    app::configjson =
        json{{"logQuantityInfo", {{"title", "Count it"}, {"buttonOkText", "Save"}, {"buttonCancelText", 3}}}};
  });
  show("Squats", "45", std::string(""), CURRENTSTATE::_ACTIVITY_);
  EXPECT_EQ(quantity().lblTitle->stringValue(), "Count it");
  EXPECT_EQ(quantity().btnOk->title(), "Save");
  EXPECT_EQ(quantity().btnCancel->title(), "Cancel");
  EXPECT_EQ(quantity().lblSubTitle->stringValue(), "How many Squats did you do?");
  EXPECT_EQ(quantity().logQuantityQuestion, "How many <activity> did you do?");
  // The next showing must clear both this count and the enabled OK button.
  typeCount("3");
  ASSERT_TRUE(quantity().btnOk->isEnabled());
  onMain([&] { quantity().btnCancelClicked(); });

  onMain([] { app::configjson = json{{"logQuantityInfo", {{"title", "Other"}}}}; });
  show("Lunges", "60", std::string("<activity>: how many <activity>?"), CURRENTSTATE::_ACTIVITY_);
  EXPECT_EQ(quantity().textFieldCount->stringValue(), "");
  EXPECT_FALSE(quantity().btnOk->isEnabled());
  EXPECT_EQ(quantity().lblSubTitle->stringValue(), "Lunges: how many Lunges?");
  // The section changed in between, yet the title is still the one read at the first showing.
  EXPECT_EQ(quantity().lblTitle->stringValue(), "Count it");
  EXPECT_EQ(quantity().textFieldCount->selectedRange(), (ui::TextRange{0, 0}));
}

}  // namespace
