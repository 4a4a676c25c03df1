// The routine sync file: keys kept across writes, wall-clock texts read strictly in the local
// zone, and every way the file or folder can be absent or wrong.
#include "app/shared/sync_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shared/state.h"
#include "platform/os/plist.h"
#include "platform/os/value.h"
#include "platform/sim/sim_host.h"
#include "tests/support/day.h"
#include "tests/support/fifo_watch.h"

namespace {

using os::Value;

// Gives each test a simulated machine with an existing, chosen sync folder and no file in it yet.
// The host is a member, so it is built before the constructor body resets the program state and
// still exists when the destructor resets it again.
class SyncFileTest : public ::testing::Test {
 protected:
  explicit SyncFileTest(sim::MachineOptions o = support::berlinMorning()) : host_(std::move(o)) {
    app::resetProgramState();
    folder_ = host_.rootPath() + "/Sync Folder";
    host_.files().createDirectory(folder_);
    path_ = folder_ + "/timestamp.plist";
    // The functions under test take no path. They find the folder through this default, so path_
    // has to name the file they look for inside it.
    host_.defaults().set(app::kUserdefaultsSelectedFolder, Value::string(folder_));
  }
  ~SyncFileTest() override { app::resetProgramState(); }

  // Replaces the whole file, so keys absent from d are gone afterwards. A failed ASSERT leaves
  // only this helper, not the calling test.
  void store(const Value::Dict& d) {
    ASSERT_TRUE(host_.files().writeFile(path_, os::plistToXml(Value::dict(d))));
  }
  std::optional<Value> stored() {
    auto bytes = host_.files().contents(path_);
    return bytes ? os::plistFromXml(*bytes) : std::nullopt;
  }

  sim::SimHost host_;
  std::string folder_;
  std::string path_;
};

TEST_F(SyncFileTest, WritingOneKeyKeepsTheOtherAndReadsBackAsLocalWallTime) {
  store({{"lastEveningRoutine", Value::string("2023-12-31 21:00:00")}});
  app::writeMorningRoutineDate();

  EXPECT_EQ(stored(), Value::dict({{"lastEveningRoutine", Value::string("2023-12-31 21:00:00")},
                                   {"lastMorningRoutine", Value::string("2024-01-01 09:00:00")}}));
  const std::string xml = host_.files().contents(path_).value();
  EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
  EXPECT_NE(xml.find("<plist version=\"1.0\">"), std::string::npos);
  EXPECT_EQ(host_.consoleLines(), std::vector<std::string>{"file has been created!"});

  // Reading 09:00:00 back gives the current instant only because the simulated clock stands on a
  // whole second and is not advanced until later.
  EXPECT_EQ(app::getMorningRoutineDate(), host_.wallNow());
  EXPECT_EQ(app::getEveningRoutineDate(), os::Date::fromSeconds(1704052800));  // 20:00 UTC

  host_.advance(36000);  // the evening write replaces its own key only
  app::writeEveningRoutineDate();
  EXPECT_EQ(stored(), Value::dict({{"lastEveningRoutine", Value::string("2024-01-01 19:00:00")},
                                   {"lastMorningRoutine", Value::string("2024-01-01 09:00:00")}}));
}

TEST_F(SyncFileTest, OnlyAStringInTheExactPatternIsADate) {
  struct Case {
    Value value;
    std::optional<double> seconds;
  };
  // Only the first entry gives a date: 07:30 in Berlin is 06:30 UTC, and 1704067200 + 23400 =
  // 1704090600. The other texts fail on a T separator, an offset, missing seconds, a trailing
  // space, a day that does not exist or no content. The last two hold the same number of seconds,
  // but not as a string.
  const Case cases[] = {
      {Value::string("2024-01-01 07:30:00"), 1704090600},
      {Value::string("2024-01-01T07:30:00"), std::nullopt},
      {Value::string("2024-01-01T07:30:00+01:00"), std::nullopt},
      {Value::string("2024-01-01 07:30"), std::nullopt},
      {Value::string("2024-01-01 07:30:00 "), std::nullopt},
      {Value::string("2024-02-30 07:30:00"), std::nullopt},
      {Value::string(""), std::nullopt},
      {Value::date(os::Date::fromSeconds(1704090600)), std::nullopt},
      {Value::integer(1704090600), std::nullopt},
  };
  for (const Case& c : cases) {
    store({{"lastMorningRoutine", c.value}});
    std::optional<os::Date> want;
    if (c.seconds) want = os::Date::fromSeconds(*c.seconds);
    EXPECT_EQ(app::getMorningRoutineDate(), want) << os::valueToJson(c.value).dump();
    EXPECT_EQ(app::getEveningRoutineDate(), std::nullopt);
  }
}

// The other computer's dates are never lost to a file this one cannot read: it gives no date, is
// left as it is, and that is logged once.
TEST_F(SyncFileTest, AFileThatCannotBeReadGivesNoDateAndIsLeftAsItIs) {
  // Nested this deep, libplist's recursion used to overflow the stack.
  std::string deep = "<plist version=\"1.0\"><dict><key>lastMorningRoutine</key>";
  for (int k = 0; k < 200000; ++k) deep += "<array>";
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    std::filesystem::file_type type;
  };
  auto bytes = [this](std::string b) {
    return [this, b](const std::string& p) { ASSERT_TRUE(host_.files().writeFile(p, b)); };
  };
  std::vector<Case> cases = {
      {"not a property list", bytes("not a property list \xFF"), std::filesystem::file_type::regular},
      {"a list", bytes(os::plistToXml(Value::array({}))), std::filesystem::file_type::regular},
      {"nested too deep", bytes(deep), std::filesystem::file_type::regular},
      {"empty", bytes(""), std::filesystem::file_type::regular},
  };
  for (const support::NoRegularFile& kind : support::noRegularFiles())
    cases.push_back({kind.name, [&kind](const std::string& p) { ASSERT_TRUE(kind.make(p)); }, kind.type});
  const std::string log = host_.rootPath() + "/Debug_Logs.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from fresh program state, since the single log line is counted per case.
    // The log path is set after the reset so that the reset cannot undo it.
    app::resetProgramState();
    app::DebugLogsURL = log;
    // The previous case may have left something other than a regular file here. remove_all deletes
    // directories too and accepts a missing path.
    std::filesystem::remove_all(path_);
    std::filesystem::remove_all(log);
    host_.clearEvents();
    c.make(path_);
    // Contents are taken only from regular files, because opening a FIFO for reading could block
    // the test itself.
    const std::optional<std::string> before =
        c.type == std::filesystem::file_type::regular ? host_.files().contents(path_) : std::nullopt;
    EXPECT_TRUE(support::returnsWithoutWaiting({path_}, [] {
      EXPECT_EQ(app::getMorningRoutineDate(), std::nullopt);
      EXPECT_EQ(app::getEveningRoutineDate(), std::nullopt);
      app::writeEveningRoutineDate();
      app::writeMorningRoutineDate();
    })) << "the sync file waits on the FIFO";
    // Where there are no bytes to compare, the unchanged type is what shows that no write put a
    // regular file in its place.
    EXPECT_EQ(std::filesystem::status(path_).type(), c.type);
    if (before) {
      EXPECT_EQ(host_.files().contents(path_), before);
    }
    // One line for each of the two writes; the reads print nothing.
    EXPECT_EQ(host_.consoleLines(),
              (std::vector<std::string>{"unable to create the file", "unable to create the file"}));
    // A missing log counts as empty text and so fails the count. Four calls met the bad file, yet
    // only one newline is accepted.
    const std::string logged = host_.files().contents(log).value_or("");
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
    EXPECT_NE(logged.find(path_), std::string::npos) << logged;
  }
  // Once it reads again, it is written again.
  std::filesystem::remove_all(path_);
  // There is no reset before this write: the program state is the one left by the last unreadable
  // file, and it must not block later writes.
  store({{"lastEveningRoutine", Value::string("2023-12-31 21:00:00")}});
  app::writeMorningRoutineDate();
  EXPECT_EQ(stored(), Value::dict({{"lastEveningRoutine", Value::string("2023-12-31 21:00:00")},
                                   {"lastMorningRoutine", Value::string("2024-01-01 09:00:00")}}));
}

TEST_F(SyncFileTest, NoFolderChosenReadsAndWritesNothing) {
  for (const std::optional<Value>& chosen :
       {std::optional<Value>(), std::optional(Value::string("")), std::optional(Value::integer(1))}) {
    if (chosen)
      host_.defaults().set(app::kUserdefaultsSelectedFolder, *chosen);
    else
      host_.defaults().remove(app::kUserdefaultsSelectedFolder);
    // A valid file waits in the fixture's folder, so an empty result comes from the setting and
    // not from a missing file.
    store({{"lastMorningRoutine", Value::string("2024-01-01 07:30:00")}});
    EXPECT_EQ(app::getMorningRoutineDate(), std::nullopt);
    app::writeMorningRoutineDate();
    app::writeEveningRoutineDate();
    EXPECT_EQ(stored(), Value::dict({{"lastMorningRoutine", Value::string("2024-01-01 07:30:00")}}));
  }
  EXPECT_TRUE(host_.consoleLines().empty());
}

TEST_F(SyncFileTest, FolderThatNoLongerExists) {
  ASSERT_TRUE(host_.files().removeItem(folder_));
  EXPECT_EQ(app::getMorningRoutineDate(), std::nullopt);
  app::writeMorningRoutineDate();
  EXPECT_FALSE(host_.files().fileExists(folder_));
  // One line for the write and none for the read. With no folder chosen, by contrast, a write
  // stays silent.
  EXPECT_EQ(host_.consoleLines(), std::vector<std::string>{"unable to create the file"});
}

// The stored text has no zone: each computer reads it as its own wall-clock time.
TEST(SyncFileZones, TheSameTextIsEachComputersLocalTime) {
  struct Case {
    const char* zone;
    double seconds;
  };
  // 09:00 is 08:00 UTC in Berlin, 14:00 UTC in New York and 00:00 UTC in Tokyo, hence 1704067200
  // plus 28800, 50400 and 0.
  const Case cases[] = {
      {"Europe/Berlin", 1704096000}, {"America/New_York", 1704117600}, {"Asia/Tokyo", 1704067200}};
  for (const Case& c : cases) {
    sim::MachineOptions o = support::berlinMorning();
    o.timeZone = c.zone;
    // Each zone needs a host of its own, destroyed at the end of the pass, so this test does
    // without the fixture and its single host.
    sim::SimHost host(o);
    const std::string folder = host.rootPath() + "/sync";
    host.files().createDirectory(folder);
    host.defaults().set(app::kUserdefaultsSelectedFolder, Value::string(folder));
    host.files().writeFile(
        folder + "/timestamp.plist",
        os::plistToXml(Value::dict({{"lastMorningRoutine", Value::string("2024-01-01 09:00:00")}})));
    EXPECT_EQ(app::getMorningRoutineDate(), os::Date::fromSeconds(c.seconds)) << c.zone;
  }
}

}  // namespace
