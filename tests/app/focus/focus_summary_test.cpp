// The focus summary's read-back of the statistics file: which rows count, the activity figures,
// the total, and the day the summary counts from.
#include "app/focus/focus_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shared/formatting.h"
#include "app/shared/local_time_text.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "app/shared/time_of_day.h"
#include "platform/sim/sim_host.h"
#include "tests/support/day.h"

namespace {

// Feeds statistics text straight to the summary's reader and checks what comes back, without a
// window or a running application. Most tests go through the fixture's read, which fixes the start
// of the day at 2024-01-01 07:30:00, and build their rows with block. The long-file test calls the
// overload that fetches bytes by offset and length instead, so that it can measure how much is
// read. The last test covers the other half, finding the start instant that such a read counts
// from.
const std::string kHeader = std::string(app::kStatisticsCsvHeader) + "\n";

// The program state is global, so it is reset on both sides of a test. The host is a member and
// therefore exists before the constructor's body runs and until after the destructor's body, so
// both resets happen while it is alive.
class FocusSummaryTest : public ::testing::Test {
 protected:
  FocusSummaryTest() : host_(support::berlinMorning()) { app::resetProgramState(); }
  ~FocusSummaryTest() override { app::resetProgramState(); }

  // The result is dereferenced unchecked, so the text must be a valid local time.
  static os::Date local(const char* text) { return *app::dateFromLocalTimeText(text); }
  static app::FocusSummary read(const std::string& csv) {
    return app::summarizeStatistics(csv, local("2024-01-01 07:30:00"));
  }

  sim::SimHost host_;
};

// A focus-block row of the file's own layout stamped at `stamp`.
std::string block(const char* stamp, const char* seconds, const char* work = "Report") {
  // The row has eleven fields, with `work` as the eighth. It is inserted without quoting, so it
  // must not contain a comma, a quote or a line feed, or the field count would change and the row
  // would be skipped.
  return std::string("focus block,") + stamp + ",Deep work," + seconds + ",,,2024-01-01 08:00:00," + work +
         ",,,\n";
}

TEST_F(FocusSummaryTest, ReadBack) {
  struct Case {
    const char* what;
    std::string text;
    size_t blocks;
    std::string firstWork;
  };
  // Each text isolates one rule. The block marked Short has 10 fields and the one marked Long has
  // 12, so just the 11-field row after them counts. The start is exclusive: a stamp of 07:30:00 is
  // out and 07:30:01 is in. There is no upper limit, so a block stamped two days later counts too.
  // The log type must match in case, and a stamp with a T between date and time is not accepted.
  const Case cases[] = {
      {"quoted fields hold commas, semicolons, quotes and line feeds",
       kHeader +
           "focus block,2024-01-01 09:00:00,Deep work,60,,,,\"Draft, then; review\nand \"\"send\"\"\",,,\n",
       1, "Draft, then; review\nand \"send\""},
      {"CRLF line ends", "Log type,Timestamp,Work achieved\r\nfocus block,2024-01-01 09:00:00,Plan\r\n", 1,
       "Plan"},
      {"the header's order decides the columns",
       "Work achieved,Timestamp,Log type\nPlan,2024-01-01 09:00:00,focus block\n", 1, "Plan"},
      {"rows of the wrong field count are skipped",
       kHeader + "focus block,2024-01-01 09:00:00,Deep work,60,,,,Short,,\n" +
           "focus block,2024-01-01 09:00:00,Deep work,60,,,,Long,,,,\n" + block("2024-01-01 09:30:00", "60"),
       1, "Report"},
      {"only the header", kHeader, 0, ""},
      {"an empty file", "", 0, ""},
      {"the start to the second is not counted, a second later is",
       kHeader + block("2024-01-01 07:30:00", "60", "At") + block("2024-01-01 07:30:01", "60", "After"), 1,
       "After"},
      {"other log types, another case, a bad or missing stamp",
       kHeader +
           "focus mode abort,2024-01-01 09:00:00,,,,,,,,,\nmorning routine,2024-01-01 09:00:00,,,,,,,,,\n" +
           "evening routine,2024-01-01 09:00:00,,,,,,,,,\nFocus block,2024-01-01 09:00:00,,,,,,,,,\n" +
           "focus block,2024-01-01T09:00:00,,,,,,,,,\n" + "Log type,Work achieved\n",
       0, ""},
      {"no upper bound", kHeader + block("2024-01-03 09:00:00", "60"), 1, "Report"},
      // Another program saved it without its header: the rows are still the day's.
      {"a file whose header is lost",
       block("2024-01-01 09:00:00", "60", "First") + block("2024-01-01 09:30:00", "60"), 2, "First"},
      {"a file whose header is lost, with a byte-order mark",
       "\xEF\xBB\xBF" + block("2024-01-01 09:00:00", "60", "First"), 1, "First"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const app::FocusSummary s = read(c.text);
    // This has to be an assertion that stops the test, because front() below is undefined on an
    // empty list.
    ASSERT_EQ(s.focusBlocks.size(), c.blocks);
    if (c.blocks) {
      EXPECT_EQ(s.focusBlocks.front().at("Work achieved"), c.firstWork);
    }
  }
}

// Broken figures leave their row in place but add nothing. The block with "x" seconds still counts
// as the second block while the total stays at 1500.
TEST_F(FocusSummaryTest, ActivityFiguresAndTotal) {
  const app::FocusSummary s =
      read(kHeader + "break,2024-01-01 10:00:00,Push-ups,60,How many?,3,,,,,\n" +
           block("2024-01-01 10:05:00", "1500") + "break,2024-01-01 11:00:00,Walk,30,,,,,,,\n" +
           "break,2024-01-01 12:00:00,Push-ups,90,How many?,4,,,,,\n" + block("2024-01-01 13:00:00", "x") +
           "break,2024-01-01 14:00:00,Push-ups,,How many?,many,,,,,\n");
  ASSERT_EQ(s.activities.size(), 2u);
  // The third Push-ups row has the quantity "many" and no duration. It takes no part in the
  // average, as 7 / 3 would be cut to 2 and not 3, nor in the smallest value, which would
  // otherwise be 0.
  EXPECT_EQ(s.activities[0], (app::StatisticsRecord{{"Activity", "Push-ups"},
                                                    {"totalQuantity", "7"},
                                                    {"average", "3"},
                                                    {"max", "4"},
                                                    {"min", "3"},
                                                    {"totalDuration", "150"}}));
  // An activity without quantities is still listed for its duration, with its quantity figures at
  // 0.
  EXPECT_EQ(s.activities[1], (app::StatisticsRecord{{"Activity", "Walk"},
                                                    {"totalQuantity", "0"},
                                                    {"average", "0"},
                                                    {"max", "0"},
                                                    {"min", "0"},
                                                    {"totalDuration", "30"}}));
  EXPECT_EQ(s.focusBlocks.size(), 2u);
  EXPECT_EQ(s.totalFocusSeconds, 1500);
  EXPECT_EQ(app::durationText(s.totalFocusSeconds, app::DurationForm::allParts), "0h 25m 0s");
}

// The file is in the order rows were written, not in time order: a clock set back (travel west) or
// one that ran ahead stamps a later row earlier. Every row within the read-back's bound is looked
// at, and each counts by its own stamp.
TEST_F(FocusSummaryTest, EveryRowCountsByItsOwnStampWhateverTheirOrder) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> works;
  };
  // A reader going back from the end must not stop at the first row from before the start. In the
  // second case that would end at Yesterday and lose Ahead, which was written earlier but stamped
  // later. The results keep the order of the file, not that of the stamps.
  const Case cases[] = {
      {"a block at 10:05, the clock back to 06:10, a block ending before the start",
       kHeader + block("2024-01-01 10:30:00", "1500", "Before the clock went back") +
           block("2024-01-01 06:40:00", "1500", "Early") + "break,2024-01-01 06:45:00,Walk,30,,,,,,,\n",
       {"Before the clock went back"}},
      {"a row stamped ahead, then one of yesterday, then today's",
       kHeader + block("2024-01-05 09:00:00", "60", "Ahead") +
           block("2023-12-31 22:00:00", "60", "Yesterday") + block("2024-01-01 09:00:00", "60", "Today"),
       {"Ahead", "Today"}},
      {"a row of another kind between them",
       kHeader + block("2024-01-05 09:00:00", "60", "Ahead") + "Quit,2023-12-31 22:00:00,,,,,,,,x,\n" +
           block("2024-01-01 09:00:00", "60", "Today"),
       {"Ahead", "Today"}},
      {"rows without a stamp mark nothing",
       kHeader + block("2023-12-31 22:00:00", "60", "Yesterday") +
           block("2024-01-01 09:00:00", "60", "First") + "Quit,not a time,,,,,,,,x,\n" +
           block("2024-01-01 10:00:00", "60", "Second"),
       {"First", "Second"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> works;
    for (const auto& b : read(c.text).focusBlocks) works.push_back(b.at("Work achieved"));
    EXPECT_EQ(works, c.works);
  }
}

// The night reads the file's end within its bound, not the file: a long history costs no more.
TEST_F(FocusSummaryTest, TheNightReadsOnlyTheEndOfALongFile) {
  // The filler is stamped in December 2023, before the start, and repeated until the text reaches
  // 20 MiB, so reading all of it would far exceed the limit checked below.
  std::string text = kHeader;
  const std::string earlier =
      "break,2023-12-01 08:00:00,Tea,60,,,,,,,\n"
      "focus block,2023-12-01 09:00:00,Deep work,1500,,,,\"Draft, review\",none,,\n";
  while (text.size() < (20u << 20)) text += earlier;
  text += block("2024-01-01 09:00:00", "1500", "One") + "break,2024-01-01 10:00:00,Walk,30,,,,,,,\n" +
          block("2024-01-01 11:00:00", "600", "Two");
  uint64_t read = 0;
  // Wraps the reader over the text and adds up the bytes handed out. A stretch fetched twice
  // counts twice, so repeated reads show up in the sum as well.
  const app::CsvBytes counting = [&](uint64_t offset, size_t length) {
    std::optional<std::string> got = app::csvBytesOf(text)(offset, length);
    read += got ? got->size() : 0;
    return got;
  };
  const app::FocusSummary s = app::summarizeStatistics(counting, text.size(), local("2024-01-01 07:30:00"));
  ASSERT_EQ(s.focusBlocks.size(), 2u);
  EXPECT_EQ(s.focusBlocks[1].at("Work achieved"), "Two");
  // 1500 + 600 seconds from the two blocks of the day; a single December block would add another
  // 1500.
  EXPECT_EQ(s.totalFocusSeconds, 2100);
  // Walk alone is left, as the Tea rows of the filler are too old.
  ASSERT_EQ(s.activities.size(), 1u);
  // The limit depends on the read-back constant and not on the size of the text, so a longer
  // history would have to pass the same check.
  EXPECT_LT(read, 2 * app::kStatisticsReadBack);
}

TEST_F(FocusSummaryTest, FullDurationText) {
  EXPECT_EQ(app::durationText(0, app::DurationForm::allParts), "0h 0m 0s");
  // 3725 = 3600 + 2 * 60 + 5. This form also keeps the parts that are zero, as the line above
  // shows.
  EXPECT_EQ(app::durationText(3725, app::DurationForm::allParts), "1h 2m 5s");
}

// At 01:00:05 the 07:30 of that date is still ahead, so the count goes back to the day before. At
// exactly 07:30:00 the new day has already begun.
TEST_F(FocusSummaryTest, CountsFromTheLatestStartAtOrBeforeNow) {
  app::startTime = app::getTimeFromString("07:30");
  struct Case {
    const char* now;
    const char* since;
  };
  for (const Case& c : {Case{"2024-01-02 01:00:05", "2024-01-01 07:30:00"},
                        Case{"2024-01-02 07:30:00", "2024-01-02 07:30:00"},
                        Case{"2024-01-02 22:00:00", "2024-01-02 07:30:00"}}) {
    SCOPED_TRACE(c.now);
    EXPECT_EQ(app::latestStartInstantAtOrBefore(local(c.now)), std::optional<os::Date>(local(c.since)));
  }
  // Without a start time there is no instant to count from, and the result is empty instead of a
  // guessed midnight.
  app::startTime.reset();
  EXPECT_EQ(app::latestStartInstantAtOrBefore(local("2024-01-02 22:00:00")), std::nullopt);
}

}  // namespace
