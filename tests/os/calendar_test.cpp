/*
 * Pins down how Calendar and DateFormatter turn instants into wall-clock fields and text and back,
 * in zones whose offset changes. Expected instants are built with utc() and at(), which count days
 * by hand, so they do not lean on the code under test. One rule runs through the tests: a wall
 * time inside a gap becomes the gap's end, and a repeated one its first pass. Other tests hold the
 * answers against ICU's own calendar, set to that rule by icuCalendar(), and check that earlier
 * questions and other threads change nothing.
 */
#include "platform/os/calendar.h"

#include <gtest/gtest.h>
#include <unicode/basictz.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/tztrans.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace os {
namespace {

// Seconds since 1970 of a UTC wall time, by plain arithmetic (no calendar library involved).
double utc(int y, int mo, int d, int h = 0, int mi = 0, double s = 0) {
  // January and February count as months of the year before, so a leap day is the last day of its
  // year and shifts no later month. For 2024-02-29 y becomes 2023.
  y -= mo <= 2;
  // Rounds down for negative years too: -1 gives era -1 and yoe 399, where plain division would
  // give era 0 and a negative yoe.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // Days since 1 March, counted from 0; the division by 5 reproduces the run of 31- and 30-day
  // months. 29 February gives (153 * 11 + 2) / 5 + 28 = 365.
  const long long doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days, and 719468 moves day 0 from 1 March of year 0 to 1970-01-01.
  // That date itself gives 4 * 146097 + 135080 - 719468 = 0.
  const long long days = era * 146097 + doe - 719468;
  // Days, hours and minutes are summed as long long and only s joins as a double, so whole-second
  // results are exact and can be compared with ==.
  return static_cast<double>(days * 86400 + h * 3600 + mi * 60) + s;
}

Date at(int y, int mo, int d, int h = 0, int mi = 0, double s = 0) { return Date{utc(y, mo, d, h, mi, s)}; }

// Also read from a second thread in AnswersDoNotDependOnTheQuestionsBefore, so const calls must
// work on a thread other than the one that made the object.
const Calendar kBerlin("Europe/Berlin", "de_DE");
const Calendar kNewYork("America/New_York", "en_US");

// --- today at h:m:s -------------------------------------------------------------------------

struct SetTimeCase {
  // Becomes the suffix of the test's name, so it must be unique in the suite and hold only
  // letters, digits and underscores.
  const char* name;
  const char* zone;
  // An instant somewhere inside the wanted day. The zone decides which day that is; the instant's
  // own time of day is dropped.
  Date day;
  int hour, minute, second;
  Date expected;
};

class SetTimeTest : public testing::TestWithParam<SetTimeCase> {};

TEST_P(SetTimeTest, LandsOnTheRuleForGapsAndRepeats) {
  const auto& c = GetParam();
  // The locale has no part in the rule, so one serves all rows.
  auto got = Calendar(c.zone, "en_US").dateBySettingTime(c.day, c.hour, c.minute, c.second);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->secondsSince1970, c.expected.secondsSince1970)
      << "off by " << got->since(c.expected) << " s";
}

// Expected instants are UTC: 07:00 CEST is 05:00, New York's gap ends at 03:00 EDT, which is
// 07:00, and its first 01:30, still EDT, is 05:30. The Utc row starts from 23:59:59.5 and must
// lose the half second too.
INSTANTIATE_TEST_SUITE_P(
    Zones, SetTimeTest,
    testing::Values(
        SetTimeCase{"BerlinSummerDay", "Europe/Berlin", at(2024, 6, 15, 10), 7, 0, 0, at(2024, 6, 15, 5)},
        SetTimeCase{"BerlinWinterDay", "Europe/Berlin", at(2024, 1, 15, 10), 21, 0, 1,
                    at(2024, 1, 15, 20, 0, 1)},
        // 22:30 UTC is already the 16th in Berlin: the day is the zone's, not UTC's.
        SetTimeCase{"BerlinDayIsLocal", "Europe/Berlin", at(2024, 6, 15, 22, 30), 7, 0, 0,
                    at(2024, 6, 16, 5)},
        // 02:00-03:00 does not exist: the end of the gap, 03:00 CEST.
        SetTimeCase{"BerlinSpringGap", "Europe/Berlin", at(2024, 3, 31, 10), 2, 30, 0, at(2024, 3, 31, 1)},
        SetTimeCase{"BerlinGapStartsAtTwo", "Europe/Berlin", at(2024, 3, 31, 10), 2, 0, 0,
                    at(2024, 3, 31, 1)},
        SetTimeCase{"BerlinAfterGap", "Europe/Berlin", at(2024, 3, 31, 10), 3, 30, 0, at(2024, 3, 31, 1, 30)},
        // 02:30 happens twice: the first one, still CEST.
        SetTimeCase{"BerlinFallBackFirst", "Europe/Berlin", at(2024, 10, 27, 10), 2, 30, 0,
                    at(2024, 10, 27, 0, 30)},
        SetTimeCase{"NewYorkSpringGap", "America/New_York", at(2024, 3, 10, 17), 2, 30, 0,
                    at(2024, 3, 10, 7)},
        SetTimeCase{"NewYorkFallBackFirst", "America/New_York", at(2024, 11, 3, 17), 1, 30, 0,
                    at(2024, 11, 3, 5, 30)},
        SetTimeCase{"Utc", "UTC", at(2024, 2, 29, 23, 59, 59.5), 0, 0, 0, at(2024, 2, 29)}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CalendarSetTime, RejectsOutOfRangeTimes) {
  const Date day = at(2024, 6, 15, 10);
  // Each row breaks one limit and keeps the other two fields valid, so a missing check shows by
  // itself. Second 60 is refused as well: leap seconds have no place here. One element must spell
  // out std::tuple, as bare braces give no type to deduce.
  for (auto [h, m, s] :
       {std::tuple{24, 0, 0}, {23, 60, 0}, {23, 59, 60}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}) {
    EXPECT_FALSE(kBerlin.dateBySettingTime(day, h, m, s)) << h << ":" << m << ":" << s;
  }
  // The last valid second still passes, which shows that the upper limits are not one too low.
  EXPECT_TRUE(kBerlin.dateBySettingTime(day, 23, 59, 59));
}

TEST(CalendarSetTime, RejectsDatesThatAreNotNumbers) {
  // Neither value lies on any day, so the answer is an empty optional instead of an instant
  // computed from garbage.
  EXPECT_FALSE(kBerlin.dateBySettingTime(Date{std::numeric_limits<double>::quiet_NaN()}, 7, 0, 0));
  EXPECT_FALSE(kBerlin.dateBySettingTime(Date{std::numeric_limits<double>::infinity()}, 7, 0, 0));
}

// --- components and dates from components ----------------------------------------------------

TEST(CalendarComponents, ReadsLocalFieldsWeekdayAndNanoseconds) {
  // Monday 2024-12-30 15:15:05.25 in Berlin (CET, +1).
  DateComponents c = kBerlin.components(at(2024, 12, 30, 14, 15, 5.25));
  EXPECT_EQ(c.year, 2024);
  EXPECT_EQ(c.month, 12);
  EXPECT_EQ(c.day, 30);
  EXPECT_EQ(c.hour, 15);
  EXPECT_EQ(c.minute, 15);
  EXPECT_EQ(c.second, 5);
  // A quarter second is exact in binary, so the nanoseconds can be compared without a tolerance.
  EXPECT_EQ(c.nanosecond, 250000000);
  // Weekdays run from 1 for Sunday to 7 for Saturday, as in ICU, so Monday is 2.
  EXPECT_EQ(c.weekday, 2);

  EXPECT_EQ(kBerlin.components(at(2024, 12, 29, 12)).weekday, 1);  // Sunday
  EXPECT_EQ(kBerlin.components(at(2024, 12, 28, 12)).weekday, 7);  // Saturday
}

TEST(CalendarComponents, FractionBefore1970CountsFromTheEarlierSecond) {
  // The second is rounded down, not towards zero: -0.25 lies in second -1, which is 23:59:59, with
  // 0.75 s left over. Truncating would give 00:00:00 and a negative fraction.
  DateComponents c = Calendar("UTC", "en_US").components(Date{-0.25});
  EXPECT_EQ(c.year, 1969);
  EXPECT_EQ(c.month, 12);
  EXPECT_EQ(c.day, 31);
  EXPECT_EQ(c.hour, 23);
  EXPECT_EQ(c.minute, 59);
  EXPECT_EQ(c.second, 59);
  EXPECT_EQ(c.nanosecond, 750000000);
}

TEST(CalendarComponents, NotANumberGivesEmptyComponents) {
  // components() returns a plain struct, not an optional, so zeros are the only sign of failure;
  // no real date has month 0.
  DateComponents c = kBerlin.components(Date{std::numeric_limits<double>::quiet_NaN()});
  EXPECT_EQ(c.year, 0);
  EXPECT_EQ(c.month, 0);
}

TEST(CalendarDate, BuildsFromComponentsWithTheSameRules) {
  // 02:30 lies in the gap and becomes 03:00 CEST, 01:00 UTC. Comparing an optional with a Date
  // also fails when the optional is empty, so no separate check is needed.
  EXPECT_EQ(kBerlin.date({2024, 3, 31, 2, 30, 0}), at(2024, 3, 31, 1));
  EXPECT_EQ(kBerlin.date({2024, 10, 27, 2, 30, 0}), at(2024, 10, 27, 0, 30));
  // The seventh field is nanoseconds: 12:00:00.5 CET is 11:00:00.5 UTC.
  EXPECT_EQ(kBerlin.date({2024, 2, 29, 12, 0, 0, 500000000}), at(2024, 2, 29, 11, 0, 0.5));
}

TEST(CalendarDate, RejectsComponentsThatFormNoDate) {
  // Nothing rolls over: 29 February 2025 does not become 1 March, and hour 24 does not become the
  // next midnight. Nanoseconds must stay within 0 to 999999999. This differs from a time in a
  // zone's gap, which is moved and not refused.
  const DateComponents bad[] = {
      {2025, 2, 29, 12, 0, 0}, {2024, 2, 30, 12, 0, 0},    {2024, 13, 1, 12, 0, 0},
      {2024, 0, 1, 12, 0, 0},  {2024, 4, 31, 12, 0, 0},    {2024, 4, 0, 12, 0, 0},
      {2024, 4, 1, 24, 0, 0},  {2024, 4, 1, 12, 0, 0, -1}, {2024, 4, 1, 12, 0, 0, 1000000000},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(kBerlin.date(c)) << c.year << "-" << c.month << "-" << c.day << " " << c.hour << " ns "
                                  << c.nanosecond;
  }
}

TEST(CalendarDate, RoundTripsComponents) {
  // None of these lies in the second pass of a repeated hour, which date() would answer with the
  // first pass, an hour early.
  for (Date d : {at(2024, 6, 15, 5, 0, 0.125), at(2024, 3, 31, 1), at(1999, 12, 31, 23, 59, 59)}) {
    auto back = kBerlin.date(kBerlin.components(d));
    ASSERT_TRUE(back);
    // The fraction passes through whole nanoseconds on its way, hence a tolerance and not ==.
    EXPECT_NEAR(back->secondsSince1970, d.secondsSince1970, 1e-6);
  }
}

// --- day and minute arithmetic ---------------------------------------------------------------

TEST(CalendarAddDays, KeepsWallTimeAcrossTransitions) {
  // Adding 86400 seconds a day would miss the first three rows by 3600, 3600 and 1800 seconds. The
  // day must be moved in local fields and the wall time then looked up again in the new day.
  struct Case {
    Date from;
    int days;
    Date expected;
  } cases[] = {
      {at(2024, 3, 30, 9), 1, at(2024, 3, 31, 8)},            // 10:00 CET -> 10:00 CEST, 23 hours later
      {at(2024, 10, 26, 8), 1, at(2024, 10, 27, 9)},          // 10:00 CEST -> 10:00 CET, 25 hours later
      {at(2024, 3, 30, 1, 30), 1, at(2024, 3, 31, 1)},        // 02:30 into the gap -> 03:00 CEST
      {at(2024, 10, 26, 0, 30), 1, at(2024, 10, 27, 0, 30)},  // 02:30 repeated -> the first
      {at(2024, 3, 1, 6), -1, at(2024, 2, 29, 6)},            // back over a leap day
      {at(2024, 12, 31, 22), 1, at(2025, 1, 1, 22)},          // 23:00 New Year's Eve, over the year
      {at(2024, 6, 15, 5), 0, at(2024, 6, 15, 5)},
  };
  for (const auto& c : cases) {
    auto got = kBerlin.dateByAddingDays(c.from, c.days);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->secondsSince1970, c.expected.secondsSince1970) << "from " << c.from.secondsSince1970;
  }
}

TEST(CalendarAddDays, ZeroDaysKeepsTheSecondOccurrence) {
  const Date secondTwoThirty = at(2024, 10, 27, 1, 30);  // 02:30 CET
  // Looking up 02:30 again would pick the first pass, 00:30 UTC, an hour too early. Zero days must
  // therefore give back the instant itself.
  EXPECT_EQ(kBerlin.dateByAddingDays(secondTwoThirty, 0), secondTwoThirty);
}

TEST(CalendarAddMinutes, IsAbsoluteTime) {
  // 01:30 CET + 60 minutes is 03:30 CEST: one real hour, two hours on the wall.
  EXPECT_EQ(kBerlin.dateByAddingMinutes(at(2024, 3, 31, 0, 30), 60), at(2024, 3, 31, 1, 30));
  // Minutes are plain seconds times 60: 90 minutes before 00:30:00.5 is 23:00:00.5 the day before,
  // with the fraction kept.
  EXPECT_EQ(kBerlin.dateByAddingMinutes(at(2024, 3, 31, 0, 30, 0.5), -90), at(2024, 3, 30, 23, 0, 0.5));
}

// --- start of day and day comparison ---------------------------------------------------------

TEST(CalendarStartOfDay, IsLocalMidnightOrTheFirstInstantOfTheDay) {
  EXPECT_EQ(kBerlin.startOfDay(at(2024, 6, 15, 21, 59, 59.9)), at(2024, 6, 14, 22));
  // By noon Berlin is on CEST, but its midnight was still CET, so the day starts at 23:00 UTC and
  // not 22:00. The offset has to be taken at midnight, not at the given instant; New York's autumn
  // day below shows the same the other way round.
  EXPECT_EQ(kBerlin.startOfDay(at(2024, 3, 31, 12)), at(2024, 3, 30, 23));
  EXPECT_EQ(kNewYork.startOfDay(at(2024, 11, 3, 12)), at(2024, 11, 3, 4));
  // Chile moved its clocks from 00:00 to 01:00 on 2024-09-08: the day starts at 01:00 -03.
  EXPECT_EQ(Calendar("America/Santiago", "es_CL").startOfDay(at(2024, 9, 8, 15)), at(2024, 9, 8, 4));
}

TEST(CalendarCompareDays, UsesTheZonesDays) {
  const Date beforeMidnight = at(2024, 6, 15, 21, 59, 59);  // 23:59:59 CEST
  const Date afterMidnight = at(2024, 6, 15, 22, 0, 0);     // 00:00:00 CEST, the 16th
  EXPECT_EQ(kBerlin.compareDays(beforeMidnight, afterMidnight), -1);
  EXPECT_EQ(kBerlin.compareDays(afterMidnight, beforeMidnight), 1);
  // Nearly 24 hours apart and still one day, while the pair above differs by a single second and
  // spans two.
  EXPECT_EQ(kBerlin.compareDays(afterMidnight, at(2024, 6, 16, 21, 59, 59)), 0);
  EXPECT_EQ(Calendar("UTC", "en_US").compareDays(beforeMidnight, afterMidnight), 0);
  // The year decides before the month and the day.
  EXPECT_EQ(kBerlin.compareDays(at(2024, 12, 31, 12), at(2025, 1, 1, 12)), -1);
  // The month decides before the day: 28 is less than 30, yet February comes after January.
  EXPECT_EQ(kBerlin.compareDays(at(2024, 2, 28, 12), at(2024, 1, 30, 12)), 1);
}

// Whatever way the days are told apart, the order is that of the two days' dates: across a zone
// change, a second's fraction before midnight, the first plain year's edge and far years.
TEST(CalendarCompareDays, OrdersAsTheDatesOfBothDays) {
  // Several pairs share a day in one zone and not in the other. 23:30 UTC on 30 March and 00:30
  // UTC on the 31st are both 31 March in Berlin; 23:30 UTC on 9999-12-31 is already 00:30 on
  // 10000-01-01 there.
  const Date instants[] = {at(2024, 3, 30, 23, 30),
                           at(2024, 3, 31, 0, 30),
                           at(2024, 10, 26, 22, 30),
                           at(2024, 10, 26, 23, 30),
                           Date{-0.5},
                           Date{-1.5},
                           at(1969, 12, 31, 23),
                           at(1599, 12, 31, 12),
                           at(1600, 1, 1, 12),
                           at(1599, 12, 31, 23, 30),
                           at(10000, 1, 1, 12),
                           at(9999, 12, 31, 23, 30)};
  for (const Calendar& cal : {kBerlin, Calendar("UTC", "en_US")}) {
    for (Date a : instants) {
      // Pairing each instant with all twelve covers equal arguments and both orders, so a sign
      // that is right one way only is caught.
      for (Date b : instants) {
        const DateComponents ca = cal.components(a), cb = cal.components(b);
        // Tuples compare year, then month, then day, which is the order compareDays() must give.
        // components() is the yardstick here; AgreesAroundEveryZoneChange holds it against ICU.
        const auto da = std::tuple(ca.year, ca.month, ca.day), db = std::tuple(cb.year, cb.month, cb.day);
        EXPECT_EQ(cal.compareDays(a, b), da < db   ? -1
                                         : db < da ? 1
                                                   : 0)
            << cal.timeZoneId() << " " << a.secondsSince1970 << " " << b.secondsSince1970;
      }
    }
  }
}

TEST(CalendarZone, UnknownZoneReadsAsUtc) {
  Calendar mars("Mars/Base", "en_US");
  // The name is kept as given although the arithmetic falls back to UTC, so timeZoneId() does not
  // reveal the fallback; isKnownTimeZone() does.
  EXPECT_EQ(mars.timeZoneId(), "Mars/Base");
  EXPECT_EQ(mars.components(at(2024, 6, 15, 10)).hour, 10);
}

// --- agreement with ICU's own calendar ------------------------------------------------------

// ICU's lenient Gregorian calendar with the same wall-time rules: what Calendar must agree with.
std::unique_ptr<icu::GregorianCalendar> icuCalendar(const char* zone) {
  UErrorCode status = U_ZERO_ERROR;
  // The calendar takes ownership of the zone that createTimeZone() returns, so nothing here
  // deletes it.
  auto cal = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::createTimeZone(zone),
                                                      icu::Locale("en_US"), status);
  // Must be EXPECT: the ASSERT macros return without a value, which a function returning a pointer
  // cannot do.
  EXPECT_TRUE(U_SUCCESS(status)) << zone;
  // ICU's default for both options is UCAL_WALLTIME_LAST, which takes the second 02:30 in autumn
  // and turns 02:30 in a spring gap into 03:30. Without these two calls the reference would
  // disagree with the rule tested here.
  cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  return cal;
}

// Every change of the zone's offset from 1900 to 2030, and instants at both ends of the years
// that Calendar works out without ICU's calendar (1600 to 9999) and beyond them.
std::vector<double> instantsToCheck(const icu::GregorianCalendar& cal) {
  // ICU switches to the Julian calendar before 15 October 1582, so the first instant, 1 June 1500
  // by utc(), reads as 22 May there. Only the instant goes to both sides, and Calendar must read
  // it the same way.
  std::vector<double> out = {utc(1500, 6, 1, 12), utc(1599, 12, 31, 12), utc(1600, 1, 1),
                             utc(1600, 1, 2, 12), utc(1970, 1, 1),       utc(9999, 12, 31, 12),
                             utc(10000, 1, 1, 12)};
  // getNextTransition() belongs to BasicTimeZone and not to TimeZone; a zone of another kind gets
  // the fixed instants alone.
  const auto* zone = dynamic_cast<const icu::BasicTimeZone*>(&cal.getTimeZone());
  if (!zone) return out;
  icu::TimeZoneTransition change;
  // ICU counts in milliseconds, hence the factors of 1000. The false asks for a change strictly
  // after ms; with true the loop would find the same change again and never move on. A zone
  // without further changes ends it by returning false.
  for (double ms = utc(1900, 1, 1) * 1000;
       zone->getNextTransition(ms, false, change) && change.getTime() < utc(2030, 1, 1) * 1000;
       ms = change.getTime())
    out.push_back(change.getTime() / 1000);
  return out;
}

TEST(CalendarAgainstIcu, AgreesAroundEveryZoneChange) {
  // Half-hour and 45-minute offsets, a half-hour summer time, a skipped day (Apia, 2011-12-30),
  // changes at midnight (Santiago) and of the standard offset (Moscow).
  for (const char* zone : {"Europe/Berlin", "America/New_York", "America/Santiago", "Australia/Lord_Howe",
                           "Pacific/Apia", "Asia/Kathmandu", "America/St_Johns", "Europe/Moscow", "UTC"}) {
    auto ref = icuCalendar(zone);
    const Calendar cal(zone, "en_US");
    std::vector<double> instants = instantsToCheck(*ref);
    // UTC has the seven fixed instants and needs no more; the other zones must add at least one
    // change, or the test would pass without looking at any.
    EXPECT_GT(instants.size(), std::string(zone) == "UTC" ? 6u : 7u) << zone;
    for (double change : instants) {
      // Hourly steps reach more than a full day to each side, so the local days before and after a
      // change are tested too. The steps are whole numbers, exact in a double, so +26 hours is
      // reached.
      for (double delta = -26 * 3600.0; delta <= 26 * 3600.0; delta += 3600) {
        const double instant = change + delta;
        // ICU calls do nothing once status holds an error, so the single check after getTime()
        // covers all calls before it.
        UErrorCode status = U_ZERO_ERROR;
        ref->setTime(instant * 1000, status);
        // ICU counts months from 0, hence the + 1 here and the - 1 in set(). The values are kept
        // in locals because clear() below wipes the calendar's fields.
        const int y = ref->get(UCAL_EXTENDED_YEAR, status), mo = ref->get(UCAL_MONTH, status) + 1,
                  d = ref->get(UCAL_DATE, status);
        const DateComponents c = cal.components(Date{instant});
        // Stops at the first mismatch, since one wrong offset would otherwise fail at thousands of
        // instants.
        ASSERT_EQ(std::tuple(c.year, c.month, c.day, c.hour, c.minute, c.second, c.weekday),
                  std::tuple(y, mo, d, ref->get(UCAL_HOUR_OF_DAY, status), ref->get(UCAL_MINUTE, status),
                             ref->get(UCAL_SECOND, status), ref->get(UCAL_DAY_OF_WEEK, status)))
            << zone << " at " << instant;
        // Hours 0 to 3 fall in or near the gaps and repeats of changes made at night; 12 is a
        // plain time for comparison.
        for (int hour : {0, 1, 2, 3, 12}) {
          // Drops the fields left by setTime(), so that the time is worked out from the six values
          // set next and nothing older.
          ref->clear();
          ref->set(y, mo - 1, d, hour, 30, 15);
          const double expected = ref->getTime(status) / 1000;
          ASSERT_TRUE(U_SUCCESS(status));
          auto got = cal.dateBySettingTime(Date{instant}, hour, 30, 15);
          ASSERT_TRUE(got) << zone << " at " << instant;
          ASSERT_EQ(got->secondsSince1970, expected) << zone << " at " << instant << ", " << hour << ":30:15";
        }
      }
    }
  }
  // A whole skipped day: its times all move to the end of the gap, the next day's start.
  auto apia = icuCalendar("Pacific/Apia");
  UErrorCode status = U_ZERO_ERROR;
  apia->clear();
  // Month 11 is December to ICU, where the DateComponents below say 12.
  apia->set(2011, 11, 30, 12, 0, 0);
  EXPECT_EQ(Calendar("Pacific/Apia", "en_US").date({2011, 12, 30, 12, 0, 0}),
            Date{apia->getTime(status) / 1000});
  // The same answer without ICU: the gap ends at 00:00 on the 31st at +14:00, which is 10:00 UTC
  // on the 30th. The skipped day is moved and not refused, as it is a valid calendar date.
  EXPECT_EQ(Calendar("Pacific/Apia", "en_US").date({2011, 12, 30, 12, 0, 0}), at(2011, 12, 30, 10));
}

// What a thread worked out before does not change an answer: questions asked in turn, moving
// between days, between summer and winter time and into a gap, answer as each asked first.
TEST(CalendarSetTime, AnswersDoNotDependOnTheQuestionsBefore) {
  struct Question {
    Date day;
    int hour, minute;
  };
  // The order matters. 15 June returns after a January question, and 23:00 UTC on the 15th is
  // already the 16th in Berlin, so an answer remembered by UTC day or by an old offset would come
  // out wrong.
  const Question questions[] = {
      {at(2024, 6, 15, 10), 7, 0},   {at(2024, 6, 15, 10), 21, 0},     {at(2024, 6, 16, 1), 7, 0},
      {at(2024, 6, 15, 23), 7, 0},   {at(2024, 1, 15, 10), 7, 0},      {at(2024, 6, 15, 10), 7, 0},
      {at(2024, 3, 31, 10), 2, 30},  {at(2024, 3, 31, 0), 2, 30},      {at(2024, 3, 30, 10), 2, 30},
      {at(2024, 10, 27, 10), 2, 30}, {at(2024, 10, 27, 0, 30), 2, 30}, {at(2024, 6, 15, 10), 7, 0},
  };
  auto ask = [](const Question& q) {
    return std::pair(kBerlin.dateBySettingTime(q.day, q.hour, q.minute, 0), kBerlin.components(q.day));
  };
  for (const Question& q : questions) {
    SCOPED_TRACE(q.day.secondsSince1970);
    const auto inTurn = ask(q);
    decltype(ask(q)) first;
    // A new thread has no thread-local state from earlier questions, so its answer is that of a
    // first question. join() comes before first is read, so no lock is needed.
    std::thread([&] { first = ask(q); }).join();
    ASSERT_TRUE(inTurn.first && first.first);
    EXPECT_EQ(inTurn.first->secondsSince1970, first.first->secondsSince1970);
    const DateComponents &a = inTurn.second, &b = first.second;
    EXPECT_EQ(std::tuple(a.year, a.month, a.day, a.hour, a.minute, a.second, a.weekday),
              std::tuple(b.year, b.month, b.day, b.hour, b.minute, b.second, b.weekday));
  }
}

// --- formatting ------------------------------------------------------------------------------

struct FormatCase {
  const char* name;
  const char* pattern;
  const char* zone;
  const char* locale;
  Date date;
  // UTF-8 bytes, compared exactly.
  const char* expected;
};

class FormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, Formats) {
  const auto& c = GetParam();
  EXPECT_EQ(DateFormatter(c.pattern, c.zone, c.locale).string(c.date), c.expected);
}

// Fractions are cut, never rounded up: 5.9999 s shows 05.999. Before 1970 the cut goes towards the
// past, so -0.0001 s shows 59.999 of the last second of 1969. In RepeatedHourShowsOffset, 01:30
// UTC is the second 02:30, which only the offset tells from the first.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FormatTest,
    testing::Values(
        FormatCase{"DateTime", "yyyy-MM-dd HH:mm:ss", "Europe/Berlin", "en_US", at(2024, 6, 15, 5, 4, 3),
                   "2024-06-15 07:04:03"},
        FormatCase{"DayOnly", "yyyy-MM-dd", "Europe/Berlin", "en_US", at(2024, 6, 15, 22, 30), "2024-06-16"},
        FormatCase{"TwelveHourPm", "hh:mm a", "UTC", "en_US", at(2024, 6, 15, 17, 5), "05:05 PM"},
        FormatCase{"TwelveHourMidnight", "hh:mm a", "UTC", "en_US", at(2024, 6, 15, 0, 5), "12:05 AM"},
        // Monday 2024-12-30 lies in the first week of 2025.
        FormatCase{"WeekBasedYear", "YYYY-MM-dd'T'hh:mm:ss", "UTC", "en_US", at(2024, 12, 30, 15, 15),
                   "2025-12-30T03:15:00"},
        FormatCase{"CalendarYear", "yyyy-MM-dd'T'hh:mm:ss", "UTC", "en_US", at(2024, 12, 30, 15, 15),
                   "2024-12-30T03:15:00"},
        FormatCase{"MillisecondsTruncated", "yyyy-MM-dd HH:mm:ss.SSS", "UTC", "en_US",
                   at(2024, 6, 15, 10, 0, 5.9999), "2024-06-15 10:00:05.999"},
        FormatCase{"MillisecondsBefore1970", "yyyy-MM-dd HH:mm:ss.SSS", "UTC", "en_US", Date{-0.0001},
                   "1969-12-31 23:59:59.999"},
        FormatCase{"RepeatedHourShowsOffset", "HH:mm xxx", "Europe/Berlin", "en_US", at(2024, 10, 27, 1, 30),
                   "02:30 +01:00"},
        FormatCase{"Utf8MonthName", "d. MMMM yyyy", "Europe/Berlin", "de_DE", at(2024, 3, 15, 12),
                   "15. M\xC3\xA4rz 2024"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(DateFormatterString, BadInputGivesEmptyText) {
  EXPECT_EQ(DateFormatter("yyyy", "UTC", "en_US").string(Date{std::numeric_limits<double>::quiet_NaN()}), "");
  // The pattern is at fault here and the date is fine; the result is empty as a whole, without the
  // part that could be formatted.
  EXPECT_EQ(DateFormatter("yyyy-MM-dd ppp", "UTC", "en_US").string(at(2024, 1, 1)), "");
}

TEST(DateFormatterString, ThreadsFormattingAtOnceKeepTheirOwnZones) {
  // The ICU objects are kept per thread; threads working at once in different zones never mix.
  struct Work {
    const char* zone;
    const char* expected;
    int expectedHour;
    // Written by one thread only, each having its own element, and read after the join, so a plain
    // bool is enough.
    bool ok = true;
  } work[] = {{"Europe/Berlin", "2024-06-15 07:00", 7},
              {"America/New_York", "2024-06-15 01:00", 1},
              {"Asia/Kolkata", "2024-06-15 10:30", 10},
              {"UTC", "2024-06-15 05:00", 5}};
  std::vector<std::thread> threads;
  for (Work& w : work) {
    // w refers to the array element and not to a loop copy, so the reference stays valid until the
    // threads are joined.
    threads.emplace_back([&w] {
      // Stops at the first wrong answer, so a later right one cannot overwrite ok.
      for (int i = 0; i < 2000 && w.ok; ++i) {
        w.ok = DateFormatter("yyyy-MM-dd HH:mm", w.zone, "en_US").string(at(2024, 6, 15, 5)) == w.expected &&
               Calendar(w.zone, "en_US").components(at(2024, 6, 15, 5)).hour == w.expectedHour;
      }
    });
  }
  // Has to come before ok is read, and before the vector ends: destroying a thread not yet joined
  // ends the program.
  for (auto& t : threads) t.join();
  for (const Work& w : work) EXPECT_TRUE(w.ok) << w.zone;
}

// --- parsing ---------------------------------------------------------------------------------

TEST(DateFormatterParse, ReadsWhatItWrites) {
  // A pattern without a time means local midnight: 2024-06-16 in Berlin is 22:00 UTC on the 15th.
  struct Case {
    const char* pattern;
    const char* zone;
    const char* locale;
    const char* text;
    Date expected;
  } cases[] = {
      {"yyyy-MM-dd HH:mm:ss", "Europe/Berlin", "en_US", "2024-06-15 07:04:03", at(2024, 6, 15, 5, 4, 3)},
      {"yyyy-MM-dd", "Europe/Berlin", "en_US", "2024-06-16", at(2024, 6, 15, 22)},
      {"yyyy-MM-dd HH:mm:ss.SSS", "UTC", "en_US", "2024-06-15 10:00:05.999", at(2024, 6, 15, 10, 0, 5.999)},
      {"d. MMMM yyyy HH:mm", "Europe/Berlin", "de_DE", "15. M\xC3\xA4rz 2024 13:00", at(2024, 3, 15, 12)},
      {"yyyy-MM-dd hh:mm a", "UTC", "en_US", "2024-06-15 05:05 PM", at(2024, 6, 15, 17, 5)},
  };
  for (const auto& c : cases) {
    auto got = DateFormatter(c.pattern, c.zone, c.locale).date(c.text);
    ASSERT_TRUE(got) << c.text;
    // 5.999 has no exact binary form, so the parsed sum may differ in the last bits.
    EXPECT_NEAR(got->secondsSince1970, c.expected.secondsSince1970, 1e-6) << c.text;
  }
}

TEST(DateFormatterParse, WallTimesFollowTheCalendarRule) {
  DateFormatter berlin("yyyy-MM-dd HH:mm:ss", "Europe/Berlin", "en_US");
  // The text names no offset, so the gap and repeat rule must decide, with the same results as
  // Calendar::date().
  EXPECT_EQ(berlin.date("2024-03-31 02:30:00"), at(2024, 3, 31, 1));
  EXPECT_EQ(berlin.date("2024-10-27 02:30:00"), at(2024, 10, 27, 0, 30));
}

// ICU's own parsing is lenient by default: 30 February would roll over to 2 March. Here the whole
// text must be used up and each field must be in range.
TEST(DateFormatterParse, IsStrict) {
  DateFormatter f("yyyy-MM-dd HH:mm:ss", "Europe/Berlin", "en_US");
  for (const char* text : {
           "2025-01-02T03:04:05",   // wrong separator
           "2025-02-30 10:00:00",   // no such day
           "2025-13-01 10:00:00",   // no such month
           "2025-01-02 24:00:00",   // no such hour
           "2025-01-02 03:04:05 ",  // left over
           "2025-01-02 03:04:05Z",  // left over
           "2025-01-02 03:04",      // too short
           "2025-01-02",            // too short
           "",
           "\xFF\xFE",
       }) {
    EXPECT_FALSE(f.date(text)) << '"' << text << '"';
  }
  // A pattern that cannot be used gives no date, even for text that repeats it letter by letter.
  EXPECT_FALSE(DateFormatter("yyyy-MM-dd ppp", "UTC", "en_US").date("2024-01-01 ppp"));
}

// The wall-clock texts in Latin digits are written and read from the calendar's fields, without
// ICU's formatter: they say and read what ICU does, across the changes of a zone's offset.
TEST(DateFormatterWallClock, SaysAndReadsWhatIcuDoes) {
  const Date instants[] = {at(2024, 3, 31, 0, 59, 59),
                           at(2024, 3, 31, 1),
                           at(2024, 10, 27, 0, 30),
                           at(2024, 10, 27, 1, 0, 0.999),
                           at(1970, 1, 1),
                           Date{-0.0001},
                           at(1900, 1, 1, 12),
                           at(2100, 12, 31, 23, 59, 59.9999)};
  // Mixes valid times with edges such as year 0000, second 60 and a one-digit month. The test
  // names no outcome for them, only that both formatters agree.
  const char* texts[] = {"2024-03-31 02:30:00", "2024-10-27 02:30:00", "2024-11-03 01:30:00",
                         "2024-02-29 12:00:00", "2023-02-29 12:00:00", "0000-01-01 00:00:00",
                         "2024-01-01 23:59:60", "1999-12-31 23:59:59", "2024-1-01 00:00:00"};
  for (const char* zone :
       {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata", "UTC"}) {
    SCOPED_TRACE(zone);
    // Both locales write this pattern with the same digits, so a difference comes from how the
    // text is made and not from the language.
    DateFormatter latin("yyyy-MM-dd HH:mm:ss", zone, "de_DE@numbers=latn");
    DateFormatter icu("yyyy-MM-dd HH:mm:ss", zone, "en_US");
    for (Date d : instants) EXPECT_EQ(latin.string(d), icu.string(d)) << d.secondsSince1970;
    // Comparing optionals also requires that both refuse the same texts.
    for (const char* text : texts) EXPECT_EQ(latin.date(text), icu.date(text)) << text;
    EXPECT_EQ(DateFormatter("yyyy-MM-dd HH:mm:ss", zone, "en_US_POSIX").date(texts[0]), icu.date(texts[0]));
  }
}

// --- zones -----------------------------------------------------------------------------------

TEST(TimeZones, KnowsIanaNamesOnly) {
  for (const char* id : {"Europe/Berlin", "UTC", "America/New_York", "Asia/Kolkata"}) {
    EXPECT_TRUE(isKnownTimeZone(id)) << id;
  }
  // A zone object from ICU does not prove a name known: createTimeZone() answers unknown names
  // with Etc/Unknown and takes GMT+05:00 as a custom zone. Both must be refused here.
  for (const char* id : {"Mars/Base", "", "Etc/Unknown", "GMT+05:00", "europe/berlin "}) {
    EXPECT_FALSE(isKnownTimeZone(id)) << id;
  }
}

}  // namespace
}  // namespace os
