#include "platform/os/calendar.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <tuple>
#include <utility>

#include "platform/os/host.h"

// ICU objects are made per call: they are not safe to share between threads, and making them is
// cheap next to what the program does with a date.

namespace os {

namespace {

constexpr double kMsPerSecond = 1000.0;
// Far past any date the program meets, and inside the range ICU calendars accept.
constexpr double kMaxAbsSeconds = 1e14;

bool usable(Date d) {
  return std::isfinite(d.secondsSince1970) && std::fabs(d.secondsSince1970) < kMaxAbsSeconds;
}

std::unique_ptr<icu::GregorianCalendar> makeCalendar(const std::string& zone, const std::string& locale,
                                                     bool lenient) {
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone* tz = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone));
  if (!tz) return nullptr;
  // The calendar adopts the zone, also when construction fails.
  auto cal = std::make_unique<icu::GregorianCalendar>(tz, icu::Locale(locale.c_str()), status);
  if (U_FAILURE(status)) return nullptr;
  cal->setLenient(lenient);
  cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  return cal;
}

struct Fields {
  int year, month, day, hour, minute, second, weekday;
};

std::optional<Fields> fieldsAt(icu::Calendar& cal, double wholeSeconds) {
  UErrorCode status = U_ZERO_ERROR;
  cal.setTime(wholeSeconds * kMsPerSecond, status);
  Fields f{};
  f.year = cal.get(UCAL_EXTENDED_YEAR, status);
  f.month = cal.get(UCAL_MONTH, status) + 1;
  f.day = cal.get(UCAL_DATE, status);
  f.hour = cal.get(UCAL_HOUR_OF_DAY, status);
  f.minute = cal.get(UCAL_MINUTE, status);
  f.second = cal.get(UCAL_SECOND, status);
  f.weekday = cal.get(UCAL_DAY_OF_WEEK, status);
  if (U_FAILURE(status)) return std::nullopt;
  return f;
}

// Milliseconds of `cal` at the given local wall fields (lenient calendar: skipped and repeated
// times follow its options).
std::optional<double> timeAt(icu::Calendar& cal, int year, int month, int day, int hour, int minute,
                             int second) {
  UErrorCode status = U_ZERO_ERROR;
  cal.clear();
  cal.set(UCAL_EXTENDED_YEAR, year);
  cal.set(UCAL_MONTH, month - 1);
  cal.set(UCAL_DATE, day);
  cal.set(UCAL_HOUR_OF_DAY, hour);
  cal.set(UCAL_MINUTE, minute);
  cal.set(UCAL_SECOND, second);
  cal.set(UCAL_MILLISECOND, 0);
  double ms = cal.getTime(status);
  if (U_FAILURE(status) || !std::isfinite(ms)) return std::nullopt;
  return ms;
}

// Whether year-month-day names a real Gregorian day (checked where no zone can shift it).
bool isRealDay(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  auto utc = makeCalendar("UTC", "en_US_POSIX", true);
  if (!utc) return false;
  auto ms = timeAt(*utc, year, month, day, 12, 0, 0);
  if (!ms) return false;
  auto back = fieldsAt(*utc, *ms / kMsPerSecond);
  return back && back->year == year && back->month == month && back->day == day;
}

std::string hostZone() { return Host::isInstalled() ? Host::current().timeZoneId() : "UTC"; }
std::string hostLocale() { return Host::isInstalled() ? Host::current().localeId() : "en_US_POSIX"; }

// Whole seconds and the nanoseconds past them, truncated.
std::pair<double, int> splitSeconds(double s) {
  double whole = std::floor(s);
  int nanos = static_cast<int>(std::floor((s - whole) * 1e9));
  if (nanos > 999999999) nanos = 999999999;
  if (nanos < 0) nanos = 0;
  return {whole, nanos};
}

}  // namespace

Calendar Calendar::current() { return Calendar(hostZone(), hostLocale()); }

Calendar::Calendar(std::string timeZoneId, std::string localeId)
    : zone_(std::move(timeZoneId)), locale_(std::move(localeId)) {}

DateComponents Calendar::components(Date d) const {
  DateComponents c;
  if (!usable(d)) return c;
  auto cal = makeCalendar(zone_, locale_, true);
  if (!cal) return c;
  auto [whole, nanos] = splitSeconds(d.secondsSince1970);
  auto f = fieldsAt(*cal, whole);
  if (!f) return c;
  c.year = f->year;
  c.month = f->month;
  c.day = f->day;
  c.hour = f->hour;
  c.minute = f->minute;
  c.second = f->second;
  c.nanosecond = nanos;
  c.weekday = f->weekday;
  return c;
}

std::optional<Date> Calendar::date(const DateComponents& c) const {
  if (c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59 || c.second < 0 || c.second > 59) {
    return std::nullopt;
  }
  if (c.nanosecond < 0 || c.nanosecond > 999999999) return std::nullopt;
  if (!isRealDay(c.year, c.month, c.day)) return std::nullopt;
  auto cal = makeCalendar(zone_, locale_, true);
  if (!cal) return std::nullopt;
  auto ms = timeAt(*cal, c.year, c.month, c.day, c.hour, c.minute, c.second);
  if (!ms) return std::nullopt;
  return Date{*ms / kMsPerSecond + c.nanosecond / 1e9};
}

std::optional<Date> Calendar::dateBySettingTime(Date day, int hour, int minute, int second) const {
  if (!usable(day)) return std::nullopt;
  DateComponents c = components(day);
  if (c.month == 0) return std::nullopt;
  c.hour = hour;
  c.minute = minute;
  c.second = second;
  c.nanosecond = 0;
  return date(c);
}

std::optional<Date> Calendar::dateByAddingDays(Date d, int days) const {
  if (!usable(d)) return std::nullopt;
  if (days == 0) return d;
  DateComponents c = components(d);
  if (c.month == 0) return std::nullopt;
  // The day arithmetic is done in UTC so that no zone rule moves the wall time on the way.
  auto utc = makeCalendar("UTC", "en_US_POSIX", true);
  if (!utc) return std::nullopt;
  auto noon = timeAt(*utc, c.year, c.month, c.day, 12, 0, 0);
  if (!noon) return std::nullopt;
  auto target = fieldsAt(*utc, *noon / kMsPerSecond + 86400.0 * days);
  if (!target) return std::nullopt;
  c.year = target->year;
  c.month = target->month;
  c.day = target->day;
  return date(c);
}

Date Calendar::dateByAddingMinutes(Date d, long long minutes) const {
  return d.adding(60.0 * static_cast<double>(minutes));
}

Date Calendar::startOfDay(Date d) const {
  if (!usable(d)) return d;
  DateComponents c = components(d);
  if (c.month == 0) return d;
  c.hour = c.minute = c.second = c.nanosecond = 0;
  return date(c).value_or(d);
}

int Calendar::compareDays(Date a, Date b) const {
  DateComponents ca = components(a), cb = components(b);
  auto ka = std::tie(ca.year, ca.month, ca.day), kb = std::tie(cb.year, cb.month, cb.day);
  if (ka < kb) return -1;
  if (kb < ka) return 1;
  return 0;
}

namespace {

std::unique_ptr<icu::SimpleDateFormat> makeFormat(const std::string& pattern, const std::string& zone,
                                                  const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale loc(locale.c_str());
  auto fmt = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), loc, status);
  if (U_FAILURE(status)) return nullptr;
  // Always Gregorian, with the same skipped/repeated wall-time rules as Calendar.
  auto cal = makeCalendar(zone, locale, false);
  if (!cal) return nullptr;
  fmt->adoptCalendar(cal.release());
  fmt->setLenient(false);
  fmt->setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
  fmt->setBooleanAttribute(UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH, false, status);
  if (U_FAILURE(status)) return nullptr;
  return fmt;
}

// Milliseconds of `text` when the whole of it matches; nullopt otherwise.
std::optional<double> parseWhole(icu::SimpleDateFormat& fmt, const icu::UnicodeString& text) {
  icu::ParsePosition pos(0);
  double ms = fmt.parse(text, pos);
  if (pos.getErrorIndex() >= 0 || pos.getIndex() != text.length() || !std::isfinite(ms)) return std::nullopt;
  return ms;
}

}  // namespace

DateFormatter::DateFormatter(std::string pattern)
    : pattern_(std::move(pattern)), zone_(hostZone()), locale_(hostLocale()) {}

DateFormatter::DateFormatter(std::string pattern, std::string timeZoneId, std::string localeId)
    : pattern_(std::move(pattern)), zone_(std::move(timeZoneId)), locale_(std::move(localeId)) {}

std::string DateFormatter::string(Date d) const {
  if (!usable(d)) return {};
  auto fmt = makeFormat(pattern_, zone_.value_or("UTC"), locale_.value_or("en_US_POSIX"));
  if (!fmt) return {};
  icu::UnicodeString out;
  UErrorCode status = U_ZERO_ERROR;
  // Floor: sub-second fields show truncated milliseconds, never rounded up into the next second.
  fmt->format(std::floor(d.secondsSince1970 * kMsPerSecond), out, nullptr, status);
  if (U_FAILURE(status)) return {};  // e.g. a letter that is no pattern field
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

std::optional<Date> DateFormatter::date(std::string_view text) const {
  const std::string zone = zone_.value_or("UTC");
  const std::string locale = locale_.value_or("en_US_POSIX");
  icu::UnicodeString utext = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  // Field validity is judged in UTC, where no wall time is skipped; the instant then comes from the
  // zone with a lenient calendar, so a skipped time moves to the end of the gap as in Calendar.
  auto check = makeFormat(pattern_, "UTC", locale);
  if (!check || !parseWhole(*check, utext)) return std::nullopt;
  auto fmt = makeFormat(pattern_, zone, locale);
  if (!fmt) return std::nullopt;
  fmt->setCalendarLenient(true);
  auto ms = parseWhole(*fmt, utext);
  if (!ms) return std::nullopt;
  return Date{*ms / kMsPerSecond};
}

bool isKnownTimeZone(const std::string& id) {
  if (id.empty()) return false;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString canonical;
  UBool isSystem = false;
  icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(id), canonical, isSystem, status);
  if (U_FAILURE(status) || !isSystem) return false;
  return canonical != icu::UnicodeString(u"Etc/Unknown");
}

}  // namespace os
