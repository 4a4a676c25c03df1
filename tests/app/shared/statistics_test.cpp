// The statistics file: the exact bytes of rows, quoting of typed texts, failures that drop a row,
// and the RFC 4180 reader the focus summary uses.
#include "app/shared/statistics.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "app/shared/state.h"
#include "platform/sim/sim_host.h"
#include "tests/support/day.h"

namespace {

using Fields = std::array<std::string, 10>;  // the writer's arguments, in order
const std::string kHeader = std::string(app::kStatisticsCsvHeader) + "\n";

void add(const Fields& f) { app::addEntryInCsv({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]}); }

class StatisticsTest : public ::testing::Test {
 protected:
  StatisticsTest() : host_(support::berlinMorning()) {
    app::resetProgramState();
    path_ = support::makeProgramFolder(host_) + "/qvrlStats.csv";
    app::quantityCsvURL = path_;
  }
  ~StatisticsTest() override { app::resetProgramState(); }

  std::string file() { return host_.files().contents(path_).value_or("<no file>"); }
  std::vector<std::string> console() const { return host_.consoleLines(); }

  sim::SimHost host_;
  std::string path_;
};

TEST_F(StatisticsTest, FirstRowOfANewInstallationFollowsTheHeader) {
  EXPECT_TRUE(app::writeCsvHeaderIfMissing());
  host_.advance(25 * 60);
  add({"focus block", "Deep work", "1500", "", "", "2024-01-01 09:00:00", "Wrote the report", "Slack twice",
       "", ""});
  EXPECT_EQ(file(),
            "Log type,Timestamp,Activity,Duration in seconds,Quantity Question,Quantity Logged,Start Time,"
            "Work achieved,Distractions encountered,Abort reason,Feedback\n"
            "focus block,2024-01-01 09:25:00,Deep work,1500,,,2024-01-01 09:00:00,Wrote the report,Slack "
            "twice,,\n");
  EXPECT_TRUE(console().empty());
}

TEST_F(StatisticsTest, RowBytes) {
  struct Case {
    Fields fields;
    std::string line;
  };
  const Case cases[] = {
      // An abort of another screen: empty log type and activity.
      {{"", "", "", "", "", "", "", "", "I've got an emergency", ""},
       ",2024-01-01 09:00:00,,,,,,,,I've got an emergency,\n"},
      {{"Quit", "", "", "", "", "", "", "", "I've got an emergency", ""},
       "Quit,2024-01-01 09:00:00,,,,,,,,I've got an emergency,\n"},
      {{"break", "Drink water", "60", "How many glasses of <activity>?", "2", "2024-01-01 08:59:00", "", "",
        "", ""},
       "break,2024-01-01 09:00:00,Drink water,60,How many glasses of <activity>?,2,2024-01-01 "
       "08:59:00,,,,\n"},
      {{"break abort", "break", "", "", "", "", "", "", "Something else",
        "M\xC3\xBC"
        "de \xF0\x9F\x98\xB4 \xE2\x80\x94 sp\xC3\xA4ter"},
       "break abort,2024-01-01 09:00:00,break,,,,,,,Something else,M\xC3\xBC"
       "de \xF0\x9F\x98\xB4 \xE2\x80\x94 sp\xC3\xA4ter\n"},
      // A semicolon needs no quotes; blanks are kept.
      {{"Quit", "", "", "", "", "", "", "", "Something else", " first; second "},
       "Quit,2024-01-01 09:00:00,,,,,,,,Something else, first; second \n"},
      // Typed texts that would break the row are quoted, inner quotes doubled.
      {{"focus block", "Read, write", "600", "", "", "", "He said \"stop\"", "a\rb", "", "line 1\nline 2"},
       "focus block,2024-01-01 09:00:00,\"Read, write\",600,,,,\"He said \"\"stop\"\"\",\"a\rb\",,\"line "
       "1\nline 2\"\n"},
      {{"Quit", "", "", "", "", "", "", "", "Something else", "\""},
       "Quit,2024-01-01 09:00:00,,,,,,,,Something else,\"\"\"\"\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(host_.files().writeFile(path_, kHeader));
    add(c.fields);
    EXPECT_EQ(file(), kHeader + c.line);
  }
  EXPECT_TRUE(console().empty());
}

TEST_F(StatisticsTest, TypedTextWithCommaQuoteAndLineBreaksReadsBackAsOneField) {
  const std::string feedback = "Too hard, \"really\"\nso I stopped\r\nfor today";
  app::writeCsvHeaderIfMissing();
  add({"morning routine abort", "morning routine", "", "", "", "", "", "", "Something else", feedback});
  add({"break", "Stretch", "30", "", "", "2024-01-01 08:59:30", "", "", "", ""});

  const auto rows = app::readStatisticsRows(file());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("Feedback"), feedback);
  EXPECT_EQ(rows[0].at("Log type"), "morning routine abort");
  EXPECT_EQ(rows[0].at("Abort reason"), "Something else");
  EXPECT_EQ(rows[1].at("Activity"), "Stretch");
  EXPECT_EQ(rows[1].at("Timestamp"), "2024-01-01 09:00:00");
  EXPECT_EQ(rows[1].size(), 11u);
}

TEST_F(StatisticsTest, FileRemovedWhileRunningDropsRowsAndIsNotRecreated) {
  app::writeCsvHeaderIfMissing();
  ASSERT_TRUE(host_.files().removeItem(path_));
  add({"Quit", "", "", "", "", "", "", "", "I've got an emergency", ""});
  EXPECT_FALSE(host_.files().fileExists(path_));
  ASSERT_EQ(console().size(), 1u);
  EXPECT_NE(console()[0].find(path_), std::string::npos) << console()[0];
}

TEST_F(StatisticsTest, FileThatIsNotUtf8IsLeftAloneAndTheRowDropped) {
  const std::string latin1 = kHeader + "break,2024-01-01 08:00:00,Caf\xE9,60,,,,,,,\n";
  ASSERT_TRUE(host_.files().writeFile(path_, latin1));
  add({"break", "Tea", "60", "", "", "", "", "", "", ""});
  EXPECT_EQ(file(), latin1);
  ASSERT_EQ(console().size(), 1u);
  EXPECT_NE(console()[0].find("UTF-8"), std::string::npos) << console()[0];
}

TEST_F(StatisticsTest, FailedWriteKeepsTheFileAndPrints) {
  // Readable, but nothing can be created beside it.
  app::quantityCsvURL = "/proc/self/comm";
  add({"Quit", "", "", "", "", "", "", "", "I've got an emergency", ""});
  EXPECT_EQ(console(), std::vector<std::string>{"error creating file"});
}

TEST_F(StatisticsTest, RowAfterALastLineLeftOpenStartsItsOwnLine) {
  ASSERT_TRUE(host_.files().writeFile(path_, kHeader + "break,2024-01-01 08:00:00,Tea,60,,,,,,,"));
  add({"break", "Walk", "300", "", "", "", "", "", "", ""});
  EXPECT_EQ(file(),
            kHeader + "break,2024-01-01 08:00:00,Tea,60,,,,,,,\nbreak,2024-01-01 09:00:00,Walk,300,,,,,,,\n");
}

TEST_F(StatisticsTest, NoAddressDropsTheRowWithAMessage) {
  app::quantityCsvURL.reset();
  add({"Quit", "", "", "", "", "", "", "", "I've got an emergency", ""});
  EXPECT_EQ(console().size(), 1u);
  EXPECT_FALSE(app::writeCsvHeaderIfMissing());
}

TEST_F(StatisticsTest, HeaderIsWrittenOnlyWhenNoFileExists) {
  EXPECT_TRUE(app::writeCsvHeaderIfMissing());
  EXPECT_EQ(file(), kHeader);

  const std::string rows = kHeader + "Quit,2024-01-01 08:00:00,,,,,,,,I've got an emergency,\n";
  ASSERT_TRUE(host_.files().writeFile(path_, rows));
  EXPECT_FALSE(app::writeCsvHeaderIfMissing());
  EXPECT_EQ(file(), rows);

  ASSERT_TRUE(host_.files().writeFile(path_, ""));
  EXPECT_FALSE(app::writeCsvHeaderIfMissing());  // present, if empty
  EXPECT_TRUE(console().empty());

  app::quantityCsvURL = host_.rootPath() + "/gone/qvrlStats.csv";
  EXPECT_FALSE(app::writeCsvHeaderIfMissing());
  EXPECT_EQ(console(), std::vector<std::string>{"error creating file"});
}

TEST(CsvReader, Records) {
  using Records = std::vector<std::vector<std::string>>;
  struct Case {
    std::string text;
    Records records;
  };
  const Case cases[] = {
      {"", {}},
      {"a,b,c\n", {{"a", "b", "c"}}},
      {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},  // last line without a line feed
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a,,\n,\n", {{"a", "", ""}, {"", ""}}},
      {"a\n\n\r\nb\n", {{"a"}, {"b"}}},  // empty lines are no records
      {"\"\"\n", {{""}}},
      {"\"x,y\",\"say \"\"hi\"\"\",\"l1\nl2\",\"c\r\nd\"\n", {{"x,y", "say \"hi\"", "l1\nl2", "c\r\nd"}}},
      {" a ; b , c\rd \n", {{" a ; b ", " c\rd "}}},  // unquoted: as it stands
      {"ab\"c,d\n", {{"ab\"c", "d"}}},                // a quote inside a field is text
      {"\"ab\"cd,e\n", {{"abcd", "e"}}},              // text after a closing quote joins the field
      {"\"open,\nto the end", {{"open,\nto the end"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(app::parseCsv(c.text), c.records) << c.text;
}

TEST(CsvReader, StatisticsRowsHaveExactlyTheHeadersFieldCount) {
  const std::string text = kHeader +
                           "focus block,2024-01-01 10:00:00,Deep work,1500,,,2024-01-01 09:35:00,"
                           "\"Draft, then review\",none,,\n"
                           "break,2024-01-01 10:05:00,Walk,300,,,,,,\n"    // ten fields
                           "break,2024-01-01 10:05:00,Walk,300,,,,,,,,\n"  // twelve fields
                           "Quit,2024-01-01 11:00:00,,,,,,,,Something else,\"a\nb\"\r\n"
                           "\n";
  const auto rows = app::readStatisticsRows(text);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("Work achieved"), "Draft, then review");
  EXPECT_EQ(rows[0].at("Start Time"), "2024-01-01 09:35:00");
  EXPECT_EQ(rows[0].at("Distractions encountered"), "none");
  EXPECT_EQ(rows[1].at("Log type"), "Quit");
  EXPECT_EQ(rows[1].at("Feedback"), "a\nb");

  EXPECT_TRUE(app::readStatisticsRows("").empty());
  EXPECT_TRUE(app::readStatisticsRows(kHeader).empty());
  EXPECT_EQ(app::readStatisticsRows("\xEF\xBB\xBFLog type,Feedback\nbreak,ok\n").at(0).at("Log type"),
            "break");
}

}  // namespace
