// The debug log: the exact bytes of a line, the file coming into being, lines from several threads.
#include "app/shared/debug_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/shared/local_time_text.h"
#include "app/shared/state.h"
#include "platform/sim/sim_host.h"
#include "tests/support/day.h"
#include "tests/support/fifo_watch.h"
#include "tests/support/small_disk.h"

namespace {

// The expected stamps below stay year-month-day, so a line that followed the German locale's own
// date order would fail these tests.
sim::MachineOptions berlinMorningInGerman() {
  sim::MachineOptions o = support::berlinMorning();
  o.locale = "de_DE";
  return o;
}

class DebugLogTest : public ::testing::Test {
 protected:
  DebugLogTest() : host_(berlinMorningInGerman()) {
    // Program state is global and outlives a test, so it is reset before the log is pointed into
    // this machine's folder.
    app::resetProgramState();
    folder_ = support::makeProgramFolder(host_);
    path_ = folder_ + "/Debug_Logs.txt";
    app::DebugLogsURL = path_;
  }
  // The body runs before host_ is destroyed, so the state is cleared while the machine still
  // exists.
  ~DebugLogTest() override { app::resetProgramState(); }

  // A missing file reads as a text of its own, so a failed comparison tells it from an empty log.
  std::string log() { return host_.files().contents(path_).value_or("<no file>"); }
  // Gathers everything reported on stderr since the events were last cleared, in order; the tests
  // count these to prove that a failure is said once.
  std::vector<std::string> errors() {
    std::vector<std::string> out;
    for (const sim::Event& e : host_.events())
      if (e["event"] == "stderr") out.push_back(e["text"]);
    return out;
  }

  // Declared first because the constructor makes the folder on this machine, and so it also
  // outlives both paths.
  sim::SimHost host_;
  std::string folder_;
  std::string path_;
};

TEST_F(DebugLogTest, LineIsTimeTwoBlanksHyphenTwoBlanksTextAndLineFeed) {
  struct Case {
    std::string text;
    std::string line;
  };
  // The text goes in byte for byte: nothing is trimmed or escaped. An empty text still leaves the
  // two blanks after the hyphen, and a line feed inside a text starts a second line that has no
  // stamp.
  const Case cases[] = {
      {"App launched", "2024-01-01 09:00:00  -  App launched\n"},
      {"", "2024-01-01 09:00:00  -  \n"},
      {"first\nsecond", "2024-01-01 09:00:00  -  first\nsecond\n"},
      {"  padded \t", "2024-01-01 09:00:00  -    padded \t\n"},
      {"Focus \xF0\x9F\xA7\xA0 Tiefe Arbeit \xE2\x80\x93 \xC3\xBC",
       "2024-01-01 09:00:00  -  Focus \xF0\x9F\xA7\xA0 Tiefe Arbeit \xE2\x80\x93 \xC3\xBC\n"},
  };
  for (const Case& c : cases) {
    // Each case starts without a file, so the log holds its one line alone. On the first pass
    // there is nothing to remove, and the result is ignored.
    host_.files().removeItem(path_);
    app::addLog(c.text);
    EXPECT_EQ(log(), c.line) << c.text;
  }
  EXPECT_TRUE(host_.consoleLines().empty());
}

TEST_F(DebugLogTest, FirstLineCreatesTheFileAndLaterLinesAppendInCallOrder) {
  ASSERT_FALSE(host_.files().fileExists(path_));
  app::addLog("one");
  EXPECT_EQ(log(), "2024-01-01 09:00:00  -  one\n");
  // At 0.9 seconds the stamp still reads 09:00:00, because the fraction is cut and not rounded;
  // the next 0.1 completes the second.
  host_.advance(0.9);
  app::addLog("two");
  host_.advance(0.1);
  app::addLog("three");
  EXPECT_EQ(log(),
            "2024-01-01 09:00:00  -  one\n"
            "2024-01-01 09:00:00  -  two\n"
            "2024-01-01 09:00:01  -  three\n");
}

TEST_F(DebugLogTest, FileRemovedWhileRunningIsRecreatedByTheNextLine) {
  app::addLog("before");
  // The next line has to reach a new file under the same path. A descriptor kept open from the
  // first call would send it to the removed file instead.
  ASSERT_TRUE(host_.files().removeItem(path_));
  host_.advance(61);
  app::addLog("after");
  EXPECT_EQ(log(), "2024-01-01 09:01:01  -  after\n");
}

TEST_F(DebugLogTest, NothingIsWrittenOrPrintedWithoutAnAddressOrAFolder) {
  // Without an address the line is dropped, and the empty listing shows that no file was made
  // under another name either.
  app::DebugLogsURL.reset();
  app::addLog("lost");
  EXPECT_EQ(host_.files().contentsOfDirectory(folder_, false)->size(), 0u);

  // With an address whose folder is missing, addLog drops the line too and does not create the
  // folder.
  app::DebugLogsURL = host_.rootPath() + "/no such folder/Debug_Logs.txt";
  app::addLog("lost too");
  EXPECT_FALSE(host_.files().fileExists(host_.rootPath() + "/no such folder"));
  EXPECT_TRUE(host_.consoleLines().empty());
}

TEST_F(DebugLogTest, LinesFromSeveralThreadsNeverMix) {
  constexpr int kThreads = 8;
  constexpr int kLines = 60;
  // Long lines, so that a line written in more than one step would be overtaken.
  const std::string filler(3000, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &filler] {
      // Each line carries its thread and that thread's own counter, so the loop below can check
      // wholeness and order from the text alone.
      for (int i = 0; i < kLines; ++i)
        app::addLog("t" + std::to_string(t) + " " + std::to_string(i) + " " + filler);
    });
  for (auto& th : threads) th.join();

  const std::string text = log();
  // The simulated clock never moves here, so one fixed stamp fits all lines. A single digit is
  // enough for threads 0 to 7, and the exact count of x shows up a line that was cut or overtaken.
  const std::regex line("2024-01-01 09:00:00  -  t([0-9]) ([0-9]+) x{3000}");
  // The number expected next from each thread. Lines of different threads may alternate freely;
  // only the order within one thread is fixed.
  std::vector<int> next(kThreads, 0);
  size_t start = 0, count = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    std::smatch m;
    const std::string one = text.substr(start, end - start);
    ASSERT_TRUE(std::regex_match(one, m, line)) << "line " << count << " is torn";
    const int t = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), next[t]++) << "thread " << t << " out of order";
    start = end + 1;
    ++count;
  }
  // The order check finds a line lost in the middle of a thread's run, but only the total of 8 *
  // 60 = 480 finds one lost at its end.
  EXPECT_EQ(count, static_cast<size_t>(kThreads * kLines));
}

// What stands at the log's place and is no regular file is never waited on nor replaced: the
// lines are dropped, and that is said once.
TEST_F(DebugLogTest, ALogThatIsNoRegularFileIsLeftAloneAndSaidOnce) {
  for (const support::NoRegularFile& kind : support::noRegularFiles()) {
    SCOPED_TRACE(kind.name);
    std::filesystem::remove_all(path_);
    // A line that reaches a regular file ends the failure of the round before. Without it the next
    // kind would count as the same failure and the single message expected below would not come.
    app::addLog("a line that reaches the file");
    std::filesystem::remove_all(path_);
    host_.clearEvents();
    ASSERT_TRUE(kind.make(path_));
    EXPECT_TRUE(support::returnsWithoutWaiting({path_}, [] {
      app::addLog("one");
      app::addLog("two");
    })) << "addLog waits on the FIFO";
    // The object still has its own type, so addLog did not put a regular file in its place.
    EXPECT_EQ(std::filesystem::status(path_).type(), kind.type);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find(path_), std::string::npos) << errors()[0];
    EXPECT_TRUE(host_.consoleLines().empty());
  }
}

// A full disk on a real tmpfs: the history stays whole, the line is dropped and said once, and
// the log goes on once there is room again.
TEST_F(DebugLogTest, AFailedAppendOnAFullDiskKeepsTheHistory) {
  support::SmallDisk disk(folder_);
  ASSERT_TRUE(disk.mounted()) << disk.error();
  // Space is handed out in whole pages, so the sizes follow the page. With 4096 bytes the history
  // is 8192 - 10 = 8182 bytes long; the first lost line needs 46, so 10 would fit and 36 would
  // not.
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  std::string history;
  while (history.size() < 2 * page - 40) history += "2024-01-01 08:00:00  -  an earlier line\n";
  // A few bytes left in the last page: the new line would fit only in part.
  history.resize(2 * page - 10, '.');
  ASSERT_TRUE(host_.files().writeFile(path_, history));
  ASSERT_TRUE(disk.fill());
  app::addLog("lost on the full disk");
  app::addLog("lost as well");
  // Equal to the last byte: the part that would have fitted has not stayed behind either.
  EXPECT_EQ(log(), history);
  ASSERT_EQ(errors().size(), 1u);
  EXPECT_NE(errors()[0].find("No space left on device"), std::string::npos) << errors()[0];

  disk.makeRoom();
  app::addLog("room again");
  EXPECT_EQ(log(), history + "2024-01-01 09:00:00  -  room again\n");
  ASSERT_TRUE(disk.fill());
  // The line before went 25 bytes into a third page, which now has room although the disk is full.
  // A short text would still fit there, so this one is longer than two pages.
  app::addLog("lost once more, and too long for what is left of its page " + std::string(2 * page, 'z'));
  // One message for each run of failures: the line that succeeded in between makes the next
  // failure worth saying again.
  EXPECT_EQ(errors().size(), 2u);
}

// The stamp keeps the user's zone but is always Gregorian with Latin digits, whatever the locale.
TEST(LocalTimeText, GregorianAndLatinDigitsInEveryLocale) {
  struct Case {
    const char* zone;
    const char* locale;
    const char* stamp;
  };
  // All rows are one instant, 08:00 UTC, so only the zone moves the clock: Tehran at +3:30 gives
  // 11:30 and New York at -5 gives 03:00. A Buddhist calendar would show the year 2567.
  const Case cases[] = {
      {"Europe/Berlin", "ar_EG", "2024-01-01 09:00:00"},
      {"Europe/Berlin", "ar-EG-u-nu-arab", "2024-01-01 09:00:00"},
      {"Asia/Bangkok", "th_TH", "2024-01-01 15:00:00"},
      {"Asia/Bangkok", "th_TH@calendar=buddhist;numbers=thai", "2024-01-01 15:00:00"},
      {"Asia/Tehran", "fa_IR", "2024-01-01 11:30:00"},
      {"Asia/Kolkata", "hi_IN@numbers=deva", "2024-01-01 13:30:00"},
      {"America/New_York", "en_US", "2024-01-01 03:00:00"},
  };
  for (const Case& c : cases) {
    sim::MachineOptions o = support::berlinMorning();
    o.timeZone = c.zone;
    o.locale = c.locale;
    sim::SimHost host(o);
    app::resetProgramState();
    const std::string path = host.rootPath() + "/log.txt";
    app::DebugLogsURL = path;
    app::addLog("x");
    EXPECT_EQ(host.files().contents(path).value_or(""), std::string(c.stamp) + "  -  x\n") << c.locale;
    // The stamp also reads back to the same instant in the machine's zone, which works exactly
    // because the simulated morning falls on a whole second.
    EXPECT_EQ(app::dateFromLocalTimeText(c.stamp), host.wallNow()) << c.locale;
    app::resetProgramState();
  }
}

}  // namespace
