// The summary as the night shows it: folded with the day's count, the reveal with both tables,
// a fresh read each time it is shown, and Continue on to the evening routine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/focus/focusSummaryVc.h"
#include "app/routine/ViewController.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "platform/ui/text_field.h"
#include "tests/support/day.h"
#include "tests/support/fifo_watch.h"

namespace {

using support::habitJson;

// Drives the running application through the evening of 2024-01-02 and checks the summary screen
// against a statistics file written during the launch. nightWith puts that file in place and
// starts the program at 22:00 on a day that began at 07:30, so the tests begin on the summary
// itself. They then click by control identifier and read labels, visibility and table cells back
// through the small helpers. The expected texts follow from the rows in the file, so changing one
// row can change the title, the total and a table at once.
const std::string kHeader = std::string(app::kStatisticsCsvHeader) + "\n";

class FocusSummaryScreenTest : public support::DayOfUseTest {
 protected:
  // The file is written from the launch callback, and `more` runs after that write, so a test can
  // still replace the file before the summary reads it.
  void nightWith(const std::string& statistics, const std::function<void(support::Harness&)>& more = {}) {
    support::HarnessOptions o;
    o.start = "2024-01-02 22:00:00";
    launchUsedBefore(o,
                     support::daySettings(nlohmann::json::array({habitJson("Water", 60)}),
                                          nlohmann::json::array({habitJson("Tidy", 60)}),
                                          nlohmann::json::array({habitJson("Walk", 30)})),
                     "2024-01-02 07:30:00", [&](support::Harness& m) {
                       m.writeFile(m.statisticsPath(), statistics);
                       if (more) more(m);
                     });
  }
  std::string text(const char* id) { return h->find<ui::TextField>(id)->stringValue(); }
  bool hidden(const char* id) { return h->find(id)->isHidden(); }
  // The cell texts of a table's row, left to right.
  std::vector<std::string> row(const char* table, int r) {
    // A row without a view gives an empty list, so a missing row shows as a failed comparison and
    // not as a null dereference.
    std::vector<std::string> cells;
    auto view = h->find<ui::TableView>(table)->viewAtRow(r);
    if (!view) return cells;
    // The cast below holds only as long as a row's subviews are all table cell views.
    for (const auto& cell : view->subviews())
      cells.push_back(static_cast<ui::TableCellView&>(*cell).textField->stringValue());
    return cells;
  }
};

// The day starts at 07:30:00, so the block stamped 07:29:59 belongs to the day before and two
// blocks remain. The second of them lasted 0 seconds and still counts as a block.
TEST_F(FocusSummaryScreenTest, FoldedThenRevealedThenContinue) {
  nightWith(
      kHeader + "focus block,2024-01-02 07:29:59,Yesterday,60,,,,,,,\n" +
      "focus block,2024-01-02 09:25:00,Deep work,1500,,,2024-01-02 09:00:00,\"Report, draft\",Mail,,\n" +
      "break,2024-01-02 10:00:00,Push-ups,60,How many?,3,,,,,\n" +
      "focus block,2024-01-02 11:00:00,Reading,0,,,2024-01-02 10:30:00,,,,\n" +
      "break,2024-01-02 12:00:00,Push-ups,90,How many?,4,,,,,\n");
  ASSERT_EQ(app::currentState, app::CURRENTSTATE::_FOCUS_SUMMARY_);
  EXPECT_EQ(text("lblTitle"), "You completed 2 focus blocks today.");
  EXPECT_FALSE(hidden("btnClickHere"));
  EXPECT_FALSE(hidden("btnContinue"));
  // Folded means that the total, the headings and both tables are hidden while the button that
  // reveals them shows.
  for (const char* id : {"lblTotalFocusTime", "lblFocusSummary", "lblActivitySummary",
                         "scrollViewFocusSummary", "scrollViewActivitySummary"})
    EXPECT_TRUE(hidden(id)) << id;
  EXPECT_TRUE(h->find("btnAbort")->isHidden());

  ASSERT_TRUE(h->click("btnClickHere"));
  EXPECT_TRUE(hidden("btnClickHere"));
  // 1500 + 0 seconds are 25 minutes; the 60 seconds of the early block would have made it 26.
  EXPECT_EQ(text("lblTotalFocusTime"), "Total focus time: 0h 25m 0s");
  EXPECT_EQ(text("scrollViewFocusSummaryColumn2"), "Start Time");
  EXPECT_EQ(text("scrollViewActivitySummaryColumn6"), "Total Duration");
  EXPECT_EQ(row("tblViewFocusSummary", 0),
            (std::vector<std::string>{"Deep work", "2024-01-02 09:00:00", "25m", "Report, draft", "Mail"}));
  EXPECT_EQ(row("tblViewFocusSummary", 1),
            (std::vector<std::string>{"Reading", "2024-01-02 10:30:00", "0s", "", ""}));
  // The two Push-ups rows become one line: quantity 3 + 4 = 7, average 7 / 2 cut to 3, largest 4,
  // smallest 3, and 60 + 90 = 150 seconds shown as 2m 30s.
  EXPECT_EQ(row("tblViewActivitySummary", 0),
            (std::vector<std::string>{"Push-ups", "7", "3", "4", "3", "2m 30s"}));

  // Shown again after another row: the new count, folded again.
  onMain([] {
    // The summary has to read the file again for this row to raise the title from 2 to 3, since
    // the controller has already shown it once.
    app::addEntryInCsv({.logType = "focus block", .activity = "Late", .durationInSeconds = "60"});
    app::mainViewControllerObj()->showFocusSummaryView();
  });
  EXPECT_EQ(text("lblTitle"), "You completed 3 focus blocks today.");
  EXPECT_FALSE(hidden("btnClickHere"));
  EXPECT_TRUE(hidden("scrollViewFocusSummary"));

  ASSERT_TRUE(h->click("btnContinue"));
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_EVENING_HABIT_);
  EXPECT_EQ(count("Focus Summary already shown for today - skipping."), 1);
}

// The first row holds a byte that is not valid UTF-8, and the second opens a quote that never
// closes on its line. Neither may swallow the sound row after them, whose own quoted comma must
// still be read as part of its field.
TEST_F(FocusSummaryScreenTest, SpoiledRowsCostOnlyThemselves) {
  nightWith(
      kHeader + "focus block,2024-01-02 08:00:00,Caf\xE9,60,,,2024-01-02 07:59:00,,,,\n" +
      "Quit,2024-01-02 08:30:00,,,,,,,,Something else,\"oops\n" +
      "focus block,2024-01-02 09:25:00,Deep work,1500,,,2024-01-02 09:00:00,\"Report, draft\",Mail,,\n");
  EXPECT_EQ(text("lblTitle"), "You completed 1 focus blocks today.");
  ASSERT_TRUE(h->click("btnClickHere"));
  EXPECT_EQ(text("lblTotalFocusTime"), "Total focus time: 0h 25m 0s");
  EXPECT_EQ(row("tblViewFocusSummary", 0),
            (std::vector<std::string>{"Deep work", "2024-01-02 09:00:00", "25m", "Report, draft", "Mail"}));
}

// A FIFO where the statistics file should be: the night is not held up by it, counts nothing and
// leaves it as it is.
TEST_F(FocusSummaryScreenTest, AStatisticsFileThatIsNoRegularFileCountsNothing) {
  std::string fifo;
  std::unique_ptr<support::FifoWatch> watch;
  nightWith("", [&](support::Harness& m) {
    fifo = m.statisticsPath();
    // nightWith has just written a regular file at this path, and mkfifo fails on a path that
    // exists.
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The watch is held outside the callback so that it lives through the launch and can be asked
    // afterwards.
    watch = std::make_unique<support::FifoWatch>(std::vector<std::string>{fifo});
  });
  ASSERT_EQ(app::currentState, app::CURRENTSTATE::_FOCUS_SUMMARY_);
  EXPECT_EQ(text("lblTitle"), "You completed 0 focus blocks today.");
  EXPECT_FALSE(watch->fired()) << "the night waited on the FIFO";
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST_F(FocusSummaryScreenTest, NoFileCountsNothing) {
  nightWith("");
  onMain([] {
    // Clearing the path after the launch makes the next showing work without any file, where the
    // launch itself still had an empty one.
    app::quantityCsvURL.reset();
    app::mainViewControllerObj()->showFocusSummaryView();
  });
  EXPECT_EQ(text("lblTitle"), "You completed 0 focus blocks today.");
  ASSERT_TRUE(h->click("btnClickHere"));
  EXPECT_EQ(text("lblTotalFocusTime"), "Total focus time: 0h 0m 0s");
  EXPECT_EQ(h->find<ui::TableView>("tblViewFocusSummary")->numberOfRows(), 0);
}

}  // namespace
