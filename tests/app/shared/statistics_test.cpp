// The statistics file: the exact bytes of rows, quoting of typed texts, failures that drop a row,
// and the RFC 4180 reader the focus summary uses.
#include "app/shared/statistics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/shared/state.h"
#include "platform/os/files.h"
#include "platform/sim/sim_host.h"
#include "tests/support/day.h"
#include "tests/support/fifo_watch.h"
#include "tests/support/small_disk.h"

namespace {

using Fields = std::array<std::string, 10>;  // the writer's arguments, in order
const std::string kHeader = std::string(app::kStatisticsCsvHeader) + "\n";

void add(const Fields& f) {
  app::addEntryInCsv({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9]});
}

class StatisticsTest : public ::testing::Test {
 protected:
  StatisticsTest() : host_(support::berlinMorning()) {
    app::resetProgramState();
    folder_ = support::makeProgramFolder(host_);
    path_ = folder_ + "/qvrlStats.csv";
    app::quantityCsvURL = path_;
  }
  ~StatisticsTest() override { app::resetProgramState(); }

  std::string file() { return host_.files().contents(path_).value_or("<no file>"); }
  std::vector<std::string> console() const { return host_.consoleLines(); }

  sim::SimHost host_;
  std::string folder_;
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

// Removed while the program runs: the next row makes it again, with its header.
TEST_F(StatisticsTest, AFileRemovedWhileRunningIsMadeAgainByTheNextRow) {
  app::writeCsvHeaderIfMissing();
  add({"break", "Walk", "300", "", "", "", "", "", "", ""});
  ASSERT_TRUE(host_.files().removeItem(path_));
  add({"Quit", "", "", "", "", "", "", "", "I've got an emergency", ""});
  add({"break", "Tea", "60", "", "", "", "", "", "", ""});
  EXPECT_EQ(file(), kHeader + "Quit,2024-01-01 09:00:00,,,,,,,,I've got an emergency,\n" +
                        "break,2024-01-01 09:00:00,Tea,60,,,,,,,\n");
  EXPECT_TRUE(console().empty());
}

// Files spoiled by other programs: the new row is kept, every stored row stays, and the reader
// loses at most the spoiled row.
// A file whose first line is not the header is read whole for the header to go in front only while
// it is short: a long one is read at its end alone, and the row goes after what is there.
TEST_F(StatisticsTest, ALongFileWhoseFirstLineIsNotTheHeaderIsNotReadWhole) {
  uint64_t read = 0;
  host_.files().setReadObserver([&](const std::string& path, uint64_t bytes) {
    if (path == path_) read += bytes;
  });
  const std::string walk = "break,2024-01-01 09:00:00,Walk,300,,,,,,,\n";
  for (uint64_t megabytes : {8, 16}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    std::string before = "Date;What;How long\n";
    while (before.size() < megabytes << 20) before += "break,2023-12-01 08:00:00,Tea,60,,,,,,,\n";
    ASSERT_TRUE(host_.files().writeFile(path_, before));
    app::resetProgramState();
    app::quantityCsvURL = path_;
    read = 0;
    add({"break", "Walk", "300", "", "", "", "", "", "", ""});
    EXPECT_LE(read, 2 * app::kCsvLookBehind);
    EXPECT_EQ(file(), before + walk);
  }
  host_.files().setReadObserver(nullptr);
}

TEST_F(StatisticsTest, HostileFiles) {
  const std::string tea = "break,2024-01-01 08:00:00,Tea,60,,,,,,,\n";
  const std::string walk = "break,2024-01-01 09:00:00,Walk,300,,,,,,,\n";
  struct Case {
    const char* name;
    std::string before;
    std::string after;                    // the file once the Walk row is added
    std::vector<std::string> activities;  // what the reader returns from it
  };
  const Case cases[] = {
      {"non-UTF-8 byte in an old row",
       kHeader + "break,2024-01-01 07:00:00,Caf\xE9,60,,,,,,,\n" + tea,
       kHeader + "break,2024-01-01 07:00:00,Caf\xE9,60,,,,,,,\n" + tea + walk,
       {"Tea", "Walk"}},
      // Closed by a line of its own, which a spreadsheet reads apart and the program's reader as
      // no row: the Tea row the program reads stays, and the Walk row takes no quote.
      {"unbalanced quote mid-file",
       kHeader + "Quit,2024-01-01 07:00:00,,,,,,,,Something else,\"oops\n" + tea,
       kHeader + "Quit,2024-01-01 07:00:00,,,,,,,,Something else,\"oops\n" + tea + "\" \"\n" + walk,
       {"Tea", "Walk"}},
      {"stray quote before a quoted field",
       kHeader + "Quit,2024-01-01 07:00:00,,,,,,,,Something else,\"oops\n" + tea +
           "focus block,2024-01-01 08:30:00,\"Read, write\",600,,,,,,,\n",
       kHeader + "Quit,2024-01-01 07:00:00,,,,,,,,Something else,\"oops\n" + tea +
           "focus block,2024-01-01 08:30:00,\"Read, write\",600,,,,,,,\n" + walk,
       {"Tea", "Read, write", "Walk"}},
      {"empty file", "", kHeader + walk, {"Walk"}},
      {"file without header", tea, kHeader + tea + walk, {"Tea", "Walk"}},
      {"header with a byte-order mark",
       "\xEF\xBB\xBF" + kHeader + tea,
       "\xEF\xBB\xBF" + kHeader + tea + walk,
       {"Tea", "Walk"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(host_.files().writeFile(path_, c.before)) << c.name;
    add({"break", "Walk", "300", "", "", "", "", "", "", ""});
    EXPECT_EQ(file(), c.after) << c.name;
    std::vector<std::string> activities;
    for (const auto& row : app::readStatisticsRows(file())) activities.push_back(row.at("Activity"));
    EXPECT_EQ(activities, c.activities) << c.name << ": " << file();
  }
  EXPECT_TRUE(console().empty());
}

// A kill during an append leaves a row cut off inside a quoted field. The next row must not go
// into that quote, even when its own first quoted field begins with a comma or a line break: the
// program's reader and any reader of RFC 4180 (a spreadsheet's, Python's) read it as the last record.
TEST_F(StatisticsTest, ARowCutInsideAQuotedFieldDoesNotTakeTheNextOne) {
  const std::string cut = "focus block,2024-01-01 09:00:00,Deep work,60,,,,\"Draft, then\n";
  const std::string tea = "break,2024-01-01 08:00:00,Tea,60,,,,,,,\n";
  struct Case {
    const char* name;
    std::string before;
    std::string feedback;                 // of the row added
    std::vector<std::string> activities;  // what the reader returns once it is added
  };
  const Case cases[] = {
      {"quoted field beginning with a comma", kHeader + tea + cut, ",x", {"Tea", "Walk"}},
      {"quoted field beginning with a line break", kHeader + tea + cut, "\nlater", {"Tea", "Walk"}},
      {"plain row", kHeader + tea + cut, "fine", {"Tea", "Walk"}},
      // Cut in its last field, the row is whole once its quote is closed: it reads back too.
      {"cut with no line feed",
       kHeader + tea + "Quit,2024-01-01 07:00:00,,,,,,,,x,\"oo",
       ",x",
       {"Tea", "", "Walk"}},
      {"cut in the last field",
       kHeader + tea + "Quit,2024-01-01 07:00:00,,,,,,,,x,\"half",
       "fine",
       {"Tea", "", "Walk"}},
      {"cut just after a line break in the last field",
       kHeader + tea + "Quit,2024-01-01 07:00:00,,,,,,,,x,\"half\n",
       "fine",
       {"Tea", "", "Walk"}},
      // A quote, a line feed, ten commas and a quote: one field for RFC 4180, while the program's
      // reader, finding no row of eleven fields there, reads a quote opened by the second line.
      {"a field that reads as ten separators", "\"\n,,,,,,,,,,\"", "fine", {"Walk"}},
      {"the same without its closing quote", "\"\n,,,,,,,,,,", "fine", {"", "Walk"}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(host_.files().writeFile(path_, c.before)) << c.name;
    add({"break", "Walk", "30", "", "", "", "", "", "", c.feedback});
    std::vector<std::string> activities;
    std::string feedback;
    for (const auto& row : app::readStatisticsRows(file())) {
      activities.push_back(row.at("Activity"));
      feedback = row.at("Feedback");
    }
    EXPECT_EQ(activities, c.activities) << c.name << ": " << file();
    EXPECT_EQ(feedback, c.feedback) << c.name;
    const std::vector<std::vector<std::string>> rfc = app::parseCsv(file());
    ASSERT_FALSE(rfc.empty()) << c.name;
    EXPECT_EQ(rfc.back().size(), 11u) << c.name << ": " << file();
    EXPECT_EQ(rfc.back().back(), c.feedback) << c.name << ": " << file();
    const std::string kept = c.before.rfind(kHeader, 0) == 0 ? c.before : kHeader + c.before;
    EXPECT_EQ(file().substr(0, kept.size()), kept) << c.name;
  }
  EXPECT_TRUE(console().empty());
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

// What this process has read from files so far, as the kernel counts it.
uint64_t bytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string name;
  uint64_t value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  ADD_FAILURE() << "no /proc/self/io";
  return 0;
}

// A file of earlier days' rows, some of them quoted, of about `megabytes`.
std::string earlierDays(int megabytes) {
  std::string rows = kHeader;
  const std::string ten =
      "break,2023-12-01 08:00:00,Tea,60,,,,,,,\n"
      "focus block,2023-12-01 09:00:00,Deep work,1500,,,2023-12-01 08:35:00,\"Draft, review\",none,,\n"
      "morning routine,2023-12-01 07:31:00,Stretch,60,,,2023-12-01 07:30:00,,,,\n";
  while (rows.size() < static_cast<size_t>(megabytes) << 20) rows += ten;
  return rows;
}

TEST_F(StatisticsTest, AppendingARowReadsOnlyTheFilesEnd) {
  const std::string before = earlierDays(20);
  ASSERT_TRUE(host_.files().writeFile(path_, before));
  const uint64_t start = bytesReadSoFar();
  add({"break", "Walk", "300", "", "", "", "", "", "", ""});
  const uint64_t first = bytesReadSoFar() - start;
  add({"Quit", "", "", "", "", "", "", "", "Something else", "later, then"});
  const uint64_t second = bytesReadSoFar() - start - first;
  EXPECT_LT(first, 64u * 1024);
  EXPECT_LT(second, 1024u);
  EXPECT_EQ(file(), before + "break,2024-01-01 09:00:00,Walk,300,,,,,,,\n" +
                        "Quit,2024-01-01 09:00:00,,,,,,,,Something else,\"later, then\"\n");
  EXPECT_TRUE(console().empty());
}

// The cover's lock-out: 80,000 lines that each leave a quote open.
TEST_F(StatisticsTest, ARowAfterLinesThatEachLeaveAQuoteOpenReadsBackLast) {
  std::string lines = kHeader;
  for (int i = 0; i < 80000; ++i) lines += "a\",\"\n";
  ASSERT_TRUE(host_.files().writeFile(path_, lines));
  add({"break", "Walk", "300", "", "", "", "", "", "", ""});
  add({"break", "Stretch", "60", "", "", "", "", "", "", "a \"quoted\" word"});
  // The quote left open is closed first: the lines before pair into fields as a spreadsheet
  // pairs them, and the two rows come last.
  const auto rows = app::readStatisticsRows(file());
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2].at("Activity"), "Walk");
  EXPECT_EQ(rows.back().at("Feedback"), "a \"quoted\" word");
  const std::vector<std::vector<std::string>> rfc = app::parseCsv(file());
  ASSERT_GE(rfc.size(), 2u);
  EXPECT_EQ(rfc[rfc.size() - 2].at(2), "Walk");
  EXPECT_EQ(rfc.back().back(), "a \"quoted\" word");
  EXPECT_EQ(file().substr(0, lines.size()), lines);
}

// What stands at the file's place and is no regular file is never waited on nor replaced; the
// rows are dropped, and that is logged once.
TEST_F(StatisticsTest, AFileThatIsNoRegularFileIsLeftAloneAndLoggedOnce) {
  const std::string log = folder_ + "/Debug_Logs.txt";
  app::DebugLogsURL = log;
  for (const support::NoRegularFile& kind : support::noRegularFiles()) {
    SCOPED_TRACE(kind.name);
    host_.clearEvents();
    std::filesystem::remove_all(path_);
    std::filesystem::remove_all(log);
    app::resetProgramState();
    app::quantityCsvURL = path_;
    app::DebugLogsURL = log;
    ASSERT_TRUE(kind.make(path_));
    bool headerWritten = true;
    EXPECT_TRUE(support::returnsWithoutWaiting({path_}, [&] {
      add({"break", "Walk", "300", "", "", "", "", "", "", ""});
      add({"Quit", "", "", "", "", "", "", "", "I've got an emergency", ""});
      headerWritten = app::writeCsvHeaderIfMissing();
    })) << "the row waits on the FIFO";
    EXPECT_FALSE(headerWritten);
    EXPECT_EQ(std::filesystem::status(path_).type(), kind.type);
    ASSERT_EQ(console().size(), 2u);
    EXPECT_NE(console()[0].find("not a regular file"), std::string::npos) << console()[0];
    const std::string logged = host_.files().contents(log).value_or("");
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_NE(logged.find(path_), std::string::npos) << logged;
  }
}

// A full disk on a real tmpfs: the row is dropped whole, nothing of it stays behind, and the next
// row once there is room is a row of its own.
TEST_F(StatisticsTest, ARowOnAFullDiskIsDroppedWholeAndTheFileKept) {
  support::SmallDisk disk(folder_);
  ASSERT_TRUE(disk.mounted()) << disk.error();
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  std::string before = kHeader;
  while (before.size() + 40 < 2 * page - 20) before += "break,2024-01-01 08:00:00,Tea,60,,,,,,,\n";
  // Room in the last page for part of a row.
  before += std::string(2 * page - 20 - before.size() - 1, 'x') + "\n";
  ASSERT_TRUE(host_.files().writeFile(path_, before));
  ASSERT_TRUE(disk.fill());
  add({"break", "Walk", "300", "", "", "", "", "", "", ""});
  EXPECT_EQ(file(), before);
  EXPECT_EQ(console(), std::vector<std::string>{"error creating file"});
  disk.makeRoom();
  add({"break", "Stretch", "60", "", "", "", "", "", "", ""});
  EXPECT_EQ(file(), before + "break,2024-01-01 09:00:00,Stretch,60,,,,,,,\n");
}

// A disk full at the start: the header cannot be written, each row says why it is dropped (the
// full disk, not a missing file), and the first row once there is room makes the file.
TEST_F(StatisticsTest, AFileTheFullDiskKeptFromBeingMadeIsMadeByTheFirstRowThatFits) {
  support::SmallDisk disk(folder_);
  ASSERT_TRUE(disk.mounted()) << disk.error();
  app::DebugLogsURL = host_.rootPath() + "/Debug_Logs.txt";
  ASSERT_TRUE(disk.fill());
  EXPECT_FALSE(app::writeCsvHeaderIfMissing());
  add({"break", "Walk", "300", "", "", "", "", "", "", ""});
  add({"break", "Tea", "60", "", "", "", "", "", "", ""});
  EXPECT_FALSE(host_.files().fileExists(path_));
  EXPECT_EQ(console(), std::vector<std::string>(3, "error creating file"));
  const std::string logged = host_.files().contents(*app::DebugLogsURL).value_or("");
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
  EXPECT_NE(logged.find("No space left on device"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("No such file"), std::string::npos) << logged;
  disk.makeRoom();
  add({"break", "Stretch", "60", "", "", "", "", "", "", ""});
  EXPECT_EQ(file(), kHeader + "break,2024-01-01 09:00:00,Stretch,60,,,,,,,\n");
}

// What an append and the night's summary read of the file, counted at the host's files: the same
// few reads for a file twice as long, whatever the lines hold, and the row still reads back last.
TEST_F(StatisticsTest, WhatARowAndTheSummaryReadIsBoundedWhateverTheFileHolds) {
  struct Read {
    uint64_t calls = 0;
    uint64_t bytes = 0;
    bool operator==(const Read&) const = default;
  };
  Read read;
  host_.files().setReadObserver([&](const std::string& path, uint64_t bytes) {
    if (path != path_) return;
    ++read.calls;
    read.bytes += bytes;
  });
  struct Case {
    const char* name;
    std::string lines;
  };
  const Case cases[] = {
      {"lines that each leave a quote open", "a\",\"\n"},
      {"lines that pair into rows either way", ",,,,,,,,,,\"\n"},
      {"a line longer than any row", std::string(4096, 'x')},
      {"earlier days' rows",
       "break,2023-12-01 08:00:00,Tea,60,,,,,,,\n"
       "focus block,2023-12-01 10:00:00,Deep work,60,,,,\"Draft,\nthen review\",,,\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<Read, Read>> costs;  // of the row, of the summary
    for (uint64_t megabytes : {8, 16}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(megabytes) + " MB");
      std::string before = kHeader;
      while (before.size() < megabytes << 20) before += c.lines;
      ASSERT_TRUE(host_.files().writeFile(path_, before));
      app::resetProgramState();
      app::quantityCsvURL = path_;
      read = {};
      add({"break", "Walk", "300", "", "", "", "", "", "", ""});
      const Read row = read;
      read = {};
      const std::string walk = "break,2024-01-01 09:00:00,Walk,300,,,,,,,\n";
      const uint64_t size = host_.files().regularFileInfo(path_)->size;
      const auto today = app::recentStatisticsRows(app::statisticsFileBytes(path_), size,
                                                   [](const app::StatisticsRecord&) { return true; });
      costs.emplace_back(row, read);
      EXPECT_LE(row.calls, 32u);
      EXPECT_LE(read.calls, 128u);
      ASSERT_FALSE(today.empty());
      EXPECT_EQ(today.back().at("Activity"), "Walk");
      const std::string after = file();
      EXPECT_EQ(after.substr(0, before.size()), before);
      EXPECT_EQ(after.substr(after.size() - walk.size()), walk);
    }
    EXPECT_EQ(costs[0], costs[1]) << c.name;
  }
  host_.files().setReadObserver(nullptr);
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
      // A malformed quoted field drops its record; reading goes on at the next line.
      {"\"ab\"cd,e\nf\n", {{"f"}}},
      {"a\n\"open,\nto the end", {{"a"}, {"to the end"}}},
      {"a,\"x\nb,c\n\"d\",e\n", {{"b", "c"}, {"d", "e"}}},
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

  // A cut row whose quote a later row closed: the reader goes back to the line after its first.
  const auto afterCut =
      app::readStatisticsRows(kHeader +
                              "focus block,2024-01-01 09:00:00,Deep work,60,,,,\"Draft, then\n"
                              "break,2024-01-01 09:30:00,Walk,30,,,,,,,\",x\"\n");
  ASSERT_EQ(afterCut.size(), 1u);
  EXPECT_EQ(afterCut[0].at("Feedback"), ",x");

  EXPECT_TRUE(app::readStatisticsRows("").empty());
  EXPECT_TRUE(app::readStatisticsRows(kHeader).empty());
  EXPECT_EQ(app::readStatisticsRows("\xEF\xBB\xBFLog type,Feedback\nbreak,ok\n").at(0).at("Log type"),
            "break");
}

}  // namespace
