/*
 * Checks the conversions between time texts, clock times and durations, and the decision whether
 * the present moment falls in the night. The parsing and formatting tests are tables of input and
 * expected result. The night tests start a simulated machine in a chosen zone, put the two limits
 * of the working day into global variables and move the wall clock before asking. Those globals
 * outlive a test, so they are reset around it. The last test feeds stored entries to the focus
 * mode check.
 */
#include "app/shared/time_of_day.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "app/shared/formatting.h"
#include "app/shared/state.h"
#include "platform/sim/sim_host.h"

namespace app {
namespace {

// Each part is parsed alone and a bad one becomes 0 without spoiling the rest, so "7a:30" gives
// 0:30. Signs are accepted but spaces are not, and a fourth part turns the whole result into
// zeros. 9223372036854775807 is the largest signed 64-bit value and still fits.
TEST(GetTimeFromString, PartsColonsAndBadNumbers) {
  struct Case {
    const char* text;
    Time expected;
  } cases[] = {
      {"7", {7, 0, 0}},
      {"7:30", {7, 30, 0}},
      {"7:30:15", {7, 30, 15}},
      {"07:05", {7, 5, 0}},
      {"007:0005:09", {7, 5, 9}},
      {"1:2:3:4", {0, 0, 0}},
      {"", {0, 0, 0}},
      {"7:", {7, 0, 0}},
      {":30", {0, 30, 0}},
      {"7: 30", {7, 0, 0}},
      {" 7:30", {0, 30, 0}},
      {"+7:-5", {7, -5, 0}},
      {"-:+", {0, 0, 0}},
      {"7a:30", {0, 30, 0}},
      {"25:61:99", {25, 61, 99}},  // the parser does not enforce the ranges
      {"9223372036854775807", {9223372036854775807LL, 0, 0}},
      {"9223372036854775808:1", {0, 1, 0}},  // overflow counts as 0
      {"::", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(getTimeFromString(c.text), c.expected);
  }
}

// A working time: the parser's forms where every part is a number or empty, not all empty, and a
// time of day; a text that would read as 0 by mistake is none.
TEST(ParsedTimeOfDay, ThePartsFormsThatNameATimeOfDay) {
  // Unlike in getTimeFromString, one bad part rejects the whole text: "7: 30" is 7:00 there and
  // nothing here. An empty part still counts as 0 if another has digits, so "7::15" is 7:00:15.
  // 24:00 and 7:60 lie just past the ranges.
  struct Case {
    const char* text;
    std::optional<Time> expected;
  } cases[] = {
      {"7", Time{7, 0, 0}},      {"07:30", Time{7, 30, 0}},      {"21:00:15", Time{21, 0, 15}},
      {"7:", Time{7, 0, 0}},     {":30", Time{0, 30, 0}},        {"7::15", Time{7, 0, 15}},
      {"7::", Time{7, 0, 0}},    {"+7:05", Time{7, 5, 0}},       {"007:0005", Time{7, 5, 0}},
      {"0", Time{0, 0, 0}},      {"23:59:59", Time{23, 59, 59}}, {"", std::nullopt},
      {":", std::nullopt},       {"::", std::nullopt},           {"1:2:3:4", std::nullopt},
      {"7: 30", std::nullopt},   {" 7:30", std::nullopt},        {"seven", std::nullopt},
      {"7pm", std::nullopt},     {"24:00", std::nullopt},        {"7:60", std::nullopt},
      {"7:30:60", std::nullopt}, {"-1:00", std::nullopt},        {"9223372036854775808", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(parsedTimeOfDay(c.text), c.expected);
  }
}

// Zero itself still gives "0s". Hours are not turned into days: 90000 / 3600 = 25. A negative
// duration splits as division truncating toward zero would, so -3725 becomes -1, -2 and -5, each
// part with its own sign.
TEST(GetStringTimeFromSeconds, DropsZeroParts) {
  struct Case {
    int64_t seconds;
    const char* expected;
  } cases[] = {
      {0, "0s"},       {59, "59s"},     {60, "1m"},     {3600, "1h"},           {3725, "1h 2m 5s"},
      {3605, "1h 5s"}, {7260, "2h 1m"}, {90000, "25h"}, {-3725, "-1h -2m -5s"}, {-59, "-59s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(getStringTimeFromSeconds(c.seconds), c.expected);
  }
}

// Creates the host on demand, so that each test can pick its zone. The limits are globals shared
// with the code under test, hence the reset on both sides.
class ShutOffTimeTest : public ::testing::Test {
 protected:
  void SetUp() override { resetProgramState(); }
  void TearDown() override {
    host_.reset();
    resetProgramState();
  }
  void startHost(const std::string& zone) {
    // The old host is destroyed before the new one is built; the assignment alone would let both
    // exist for a moment.
    host_.reset();
    sim::MachineOptions options;
    options.timeZone = zone;
    host_ = std::make_unique<sim::SimHost>(options);
  }
  void setNow(double secondsSince1970) {
    // The jump is relative, so the target becomes a difference from the present wall time. It may
    // be negative: going from 21:00:01 back to 00:00:00 of the same day jumps by -75601.
    host_->jumpWallClock(secondsSince1970 - host_->wallNow().secondsSince1970);
  }
  // The answer at UTC offsets from `day` (seconds since 1970 of a UTC midnight).
  bool nightAt(double day, int h, int m, int s) {
    setNow(day + h * 3600 + m * 60 + s);
    return isShutOffTimeGoing();
  }

  std::unique_ptr<sim::SimHost> host_;
};

constexpr double kJan1 = 1704067200;          // 2024-01-01 00:00:00 UTC
constexpr double kBerlinSpring = 1711843200;  // 2024-03-31 00:00:00 UTC; 02:00 CET -> 03:00 CEST at 01:00 UTC
constexpr double kBerlinAutumn = 1729987200;  // 2024-10-27 00:00:00 UTC; 03:00 CEST -> 02:00 CET at 01:00 UTC

struct NightCase {
  int h, m, s;
  bool night;
};

TEST_F(ShutOffTimeTest, DayWithinOneDate) {
  startHost("UTC");
  startTime = Time{7, 0, 0};
  shutOffTime = Time{21, 0, 0};
  // Both limits belong to the day: 07:00:00 and 21:00:00 are not night, but one second before the
  // first or after the second is.
  for (auto [h, m, s, night] :
       {NightCase{6, 59, 59, true}, NightCase{7, 0, 0, false}, NightCase{12, 0, 0, false},
        NightCase{21, 0, 0, false}, NightCase{21, 0, 1, true}, NightCase{0, 0, 0, true},
        NightCase{23, 59, 59, true}}) {
    SCOPED_TRACE(testing::Message() << h << ":" << m << ":" << s);
    EXPECT_EQ(nightAt(kJan1, h, m, s), night);
  }
}

TEST_F(ShutOffTimeTest, DayRunningPastMidnight) {
  startHost("UTC");
  startTime = Time{9, 0, 0};
  shutOffTime = Time{2, 0, 0};
  // A shut-off earlier than the start puts the end of the day past midnight. Night is then
  // 02:00:01 to 08:59:59, and 01:00 still belongs to the day.
  for (auto [h, m, s, night] :
       {NightCase{3, 0, 0, true}, NightCase{23, 0, 0, false}, NightCase{1, 0, 0, false},
        NightCase{2, 0, 0, false}, NightCase{2, 0, 1, true}, NightCase{8, 59, 59, true},
        NightCase{9, 0, 0, false}}) {
    SCOPED_TRACE(testing::Message() << h << ":" << m << ":" << s);
    EXPECT_EQ(nightAt(kJan1, h, m, s), night);
  }
}

// Equal times keep the working day and give no night at any moment of it.
TEST_F(ShutOffTimeTest, EqualTimesGiveNoNight) {
  startHost("UTC");
  startTime = shutOffTime = Time{12, 0, 0};
  // The seconds on either side of noon would be night if equal times meant a day of no length.
  for (auto [h, m, s] : {std::array{12, 0, 0}, std::array{11, 59, 59}, std::array{12, 0, 1},
                         std::array{0, 0, 0}, std::array{23, 59, 59}}) {
    SCOPED_TRACE(testing::Message() << h << ":" << m << ":" << s);
    EXPECT_FALSE(nightAt(kJan1, h, m, s));
  }
}

TEST_F(ShutOffTimeTest, NoNightWithoutBothTimes) {
  startHost("UTC");
  for (int h = 0; h < 24; ++h) {
    startTime.reset();
    shutOffTime.reset();
    EXPECT_FALSE(nightAt(kJan1, h, 30, 0));
    startTime = Time{7, 0, 0};
    EXPECT_FALSE(nightAt(kJan1, h, 30, 0));
    startTime.reset();
    shutOffTime = Time{21, 0, 0};
    EXPECT_FALSE(nightAt(kJan1, h, 30, 0));
  }
}

TEST_F(ShutOffTimeTest, TimeOutsideTheValidRangesGivesNoNight) {
  startHost("UTC");
  // 4294967303 is 2^32 + 7: cut to 32 bits it would pass for 07:00, and as a start it would make
  // 03:00 and 22:00 night.
  const Time invalid[] = {{24, 0, 0}, {7, 60, 0}, {7, 0, 60}, {-1, 0, 0}, {4294967303LL, 0, 0}};
  for (const Time& bad : invalid) {
    SCOPED_TRACE(testing::Message() << bad.hour << ":" << bad.minute << ":" << bad.second);
    startTime = bad;
    shutOffTime = Time{21, 0, 0};
    EXPECT_FALSE(nightAt(kJan1, 3, 0, 0));
    EXPECT_FALSE(nightAt(kJan1, 22, 0, 0));
    startTime = Time{7, 0, 0};
    shutOffTime = bad;
    EXPECT_FALSE(nightAt(kJan1, 3, 0, 0));
  }
}

// Times below are UTC; Berlin is UTC+1 before and UTC+2 after the spring change.
TEST_F(ShutOffTimeTest, StartInsideTheSpringGapMovesToTheEndOfTheGap) {
  startHost("Europe/Berlin");
  startTime = Time{2, 30, 0};  // skipped: becomes 03:00 CEST = 01:00 UTC
  shutOffTime = Time{21, 0, 0};
  // Moving 02:30 by the length of the gap would give 03:30 CEST, which is 01:30 UTC, and the day
  // would start half an hour late.
  for (auto [h, m, s, night] :
       {NightCase{0, 59, 59, true},  // 01:59:59 CET
        NightCase{1, 0, 0, false},   // 03:00:00 CEST
        NightCase{1, 15, 0, false},  // 03:15 CEST: night if the gap were skipped by an hour
        NightCase{19, 0, 0, false},  // 21:00 CEST
        NightCase{19, 0, 1, true}}) {
    SCOPED_TRACE(testing::Message() << h << ":" << m << ":" << s << " UTC");
    EXPECT_EQ(nightAt(kBerlinSpring, h, m, s), night);
  }
}

TEST_F(ShutOffTimeTest, ShutOffInsideTheSpringGapMovesToTheEndOfTheGap) {
  startHost("Europe/Berlin");
  startTime = Time{7, 0, 0};     // 05:00 UTC
  shutOffTime = Time{2, 30, 0};  // becomes 03:00 CEST = 01:00 UTC
  // The start is later than the shut-off, so the day runs past midnight and 01:59:59 CET is still
  // part of it. 03:00:00 CEST is its last second; night lasts from the next one until 07:00 CEST.
  EXPECT_FALSE(nightAt(kBerlinSpring, 0, 59, 59));
  EXPECT_FALSE(nightAt(kBerlinSpring, 1, 0, 0));
  EXPECT_TRUE(nightAt(kBerlinSpring, 1, 0, 1));
  EXPECT_TRUE(nightAt(kBerlinSpring, 4, 59, 59));
  EXPECT_FALSE(nightAt(kBerlinSpring, 5, 0, 0));
}

// Berlin repeats 02:00-02:59 on 2024-10-27: first at 00:xx UTC (CEST), then at 01:xx UTC (CET).
TEST_F(ShutOffTimeTest, StartInTheRepeatedHourTakesItsFirstOccurrence) {
  startHost("Europe/Berlin");
  startTime = Time{2, 30, 0};  // 00:30 UTC
  shutOffTime = Time{21, 0, 0};
  // At 01:15 UTC the local clock shows less than the start time, yet 45 minutes of the day have
  // passed. Comparing clock readings instead of instants would fail here.
  for (auto [h, m, s, night] :
       {NightCase{0, 15, 0, true},   // 02:15 CEST
        NightCase{0, 30, 0, false},  // 02:30 CEST
        NightCase{0, 45, 0, false},  // 02:45 CEST
        NightCase{1, 15, 0, false},  // 02:15 CET: night if the second occurrence counted
        NightCase{20, 0, 0, false},  // 21:00 CET
        NightCase{20, 0, 1, true}}) {
    SCOPED_TRACE(testing::Message() << h << ":" << m << ":" << s << " UTC");
    EXPECT_EQ(nightAt(kBerlinAutumn, h, m, s), night);
  }
}

TEST_F(ShutOffTimeTest, TodayIsTheLocalDay) {
  // 23:30 UTC on 2023-12-31 is already 2024-01-01 in Berlin, where the day starts at 07:00.
  startHost("Europe/Berlin");
  startTime = Time{7, 0, 0};
  shutOffTime = Time{23, 0, 0};
  // The half hour is taken off the day because nightAt adds h, m and s to it. Berlin's 07:00 to
  // 23:00 is 06:00 to 22:00 UTC.
  EXPECT_TRUE(nightAt(kJan1 - 1800, 0, 0, 0));  // 00:30 local
  EXPECT_FALSE(nightAt(kJan1, 6, 0, 0));        // 07:00 local
  EXPECT_FALSE(nightAt(kJan1, 22, 0, 0));       // 23:00 local
  EXPECT_TRUE(nightAt(kJan1, 22, 0, 1));
}

TEST(IsFocusModeOn, OnlyTheBooleanTrueCounts) {
  resetProgramState();
  // As stored: the value under "isOn" of any kind.
  auto entry = [](std::optional<os::Value> isOn) {
    // Going through readFocusType makes the table cover how a stored value is read as well as how
    // the list is searched. With nullopt the key is left out.
    os::Value::Dict stored{{"name", os::Value::string("Deep work")}};
    if (isOn) stored["isOn"] = *isOn;
    return readFocusType(stored);
  };
  struct Case {
    const char* what;
    std::vector<focusTypeEntry> list;
    bool on;
  } cases[] = {
      {"empty list", {}, false},
      {"second on", {entry(os::Value::boolean(false)), entry(os::Value::boolean(true))}, true},
      {"none on", {entry(os::Value::boolean(false)), entry(std::nullopt)}, false},
      {"text", {entry(os::Value::string("true"))}, false},
      {"integer 1", {entry(os::Value::integer(1))}, false},
      {"missing then on", {entry(std::nullopt), entry(os::Value::boolean(true))}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    arrFocusType = c.list;
    EXPECT_EQ(isFocusModeOn(), c.on);
  }
  resetProgramState();
}

}  // namespace
}  // namespace app
