#include "platform/os/calendar.h"

#include <unicode/basictz.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>
#include <unicode/unistr.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <tuple>
#include <utility>

#include "platform/os/host.h"

namespace os {

namespace {

constexpr double kMsPerSecond = 1000.0;
// Far past any date the program meets, and inside the range ICU calendars accept.
constexpr double kMaxAbsSeconds = 1e14;

bool usable(Date d) {
  return std::isfinite(d.secondsSince1970) && std::fabs(d.secondsSince1970) < kMaxAbsSeconds;
}

std::unique_ptr<icu::GregorianCalendar> makeCalendar(std::string_view zone, std::string_view locale,
                                                     bool lenient) {
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone* tz =
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(zone.data(), zone.size())));
  if (!tz) return nullptr;
  // The calendar adopts the zone, also when construction fails.
  auto cal = std::make_unique<icu::GregorianCalendar>(tz, icu::Locale(std::string(locale).c_str()), status);
  if (U_FAILURE(status)) return nullptr;
  cal->setLenient(lenient);
  cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
  cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
  return cal;
}

struct Format {
  std::unique_ptr<icu::SimpleDateFormat> format;
  icu::Calendar* calendar = nullptr;  // the format's own
};

Format makeFormat(std::string_view pattern, std::string_view zone, std::string_view locale, bool lenient) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale loc(std::string(locale).c_str());
  auto fmt = std::make_unique<icu::SimpleDateFormat>(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), pattern.size())), loc, status);
  if (U_FAILURE(status)) return {};
  // Always Gregorian, with the same skipped/repeated wall-time rules as Calendar.
  auto cal = makeCalendar(zone, locale, false);
  if (!cal) return {};
  icu::Calendar* own = cal.get();
  fmt->adoptCalendar(cal.release());
  fmt->setLenient(false);
  fmt->setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
  fmt->setBooleanAttribute(UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH, false, status);
  if (U_FAILURE(status)) return {};
  if (lenient) fmt->setCalendarLenient(true);
  return Format{std::move(fmt), own};
}

struct Fields {
  int year, month, day, hour, minute, second, weekday;
};

// --- plain Gregorian arithmetic --------------------------------------------------------------
// ICU's calendar works out every field (weeks, eras, ...) at each change; the few fields used
// here come from day counts and the zone's offsets far more cheaply. Its Gregorian calendar
// is Julian before 1582, so only years from 1600 to 9999 take this way; ICU's calendar does
// the rest.

constexpr int kFirstPlainYear = 1600;
constexpr int kLastPlainYear = 9999;
constexpr long long kMsPerDay = 86400000;

// Days from 1970-01-01 to year-month-day (proleptic Gregorian).
constexpr long long daysFromCivil(long long y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  long long year;
  int month, day;
};

constexpr Civil civilFromDays(long long z) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2), m, d};
}

constexpr long long floorDiv(long long a, long long b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
constexpr long long floorMod(long long a, long long b) { return a - floorDiv(a, b) * b; }

constexpr bool isLeapYear(long long y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

constexpr int daysInMonth(long long y, int m) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// Instants whose local day surely lies in the plain years, whatever the zone's offset.
constexpr double kFirstPlainMs = static_cast<double>((daysFromCivil(kFirstPlainYear, 1, 1) + 1) * kMsPerDay);
constexpr double kLastPlainMs =
    static_cast<double>((daysFromCivil(kLastPlainYear + 1, 1, 1) - 1) * kMsPerDay);

// A calendar in one zone: ICU's, and the zone's offsets for the plain way where it has them.
class ZoneCalendar {
 public:
  explicit ZoneCalendar(std::unique_ptr<icu::Calendar> calendar)
      : calendar_(std::move(calendar)),
        zone_(dynamic_cast<const icu::BasicTimeZone*>(&calendar_->getTimeZone())) {}

  std::optional<Fields> fieldsAt(double wholeSeconds) {
    const double ms = wholeSeconds * kMsPerSecond;
    if (!plainAt(ms)) return icuFieldsAt(ms);
    const std::optional<int32_t> offset = offsetAt(ms);
    if (!offset) return std::nullopt;
    const long long local = static_cast<long long>(ms) + *offset;
    if (!day_.known || local < day_.start || local - day_.start >= kMsPerDay) {
      day_.known = true;
      const long long days = floorDiv(local, kMsPerDay);
      const Civil c = civilFromDays(days);
      day_.start = days * kMsPerDay;
      day_.year = static_cast<int>(c.year);
      day_.month = c.month;
      day_.day = c.day;
      day_.weekday = static_cast<int>(floorMod(days + 4, 7)) + 1;  // 1970-01-01 was a Thursday
    }
    const long long inDay = local - day_.start;
    Fields f{};
    f.year = day_.year;
    f.month = day_.month;
    f.day = day_.day;
    f.hour = static_cast<int>(inDay / 3600000);
    f.minute = static_cast<int>(inDay / 60000 % 60);
    f.second = static_cast<int>(inDay / 1000 % 60);
    f.weekday = day_.weekday;
    return f;
  }

  // Milliseconds at the given local wall fields of a real day: a skipped time moves to the end
  // of the gap, a repeated one takes its first occurrence.
  std::optional<double> timeAt(int year, int month, int day, int hour, int minute, int second) {
    if (!zone_ || year < kFirstPlainYear || year > kLastPlainYear)
      return icuTimeAt(year, month, day, hour, minute, second);
    const double wall = static_cast<double>(daysFromCivil(year, month, day) * kMsPerDay + hour * 3600000LL +
                                            minute * 60000LL + second * 1000LL);
    // Well inside the stretch last asked about a wall time occurs once, at its offset: any other
    // offset (never a day and a half away) would place it in the same stretch.
    if (const double inSpan = wall - span_.offset;
        inSpan >= span_.from + kSpanMargin && inSpan < span_.to - kSpanMargin)
      return inSpan;
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0, dst = 0;
    // The offset in force before a change: a repeated time's first occurrence, and for a skipped
    // time an instant past the change, which is where the gap ends.
    zone_->getOffsetFromLocal(wall, UCAL_TZ_LOCAL_FORMER, UCAL_TZ_LOCAL_FORMER, raw, dst, status);
    if (U_FAILURE(status)) return std::nullopt;
    double t = wall - (raw + dst);
    const std::optional<int32_t> then = offsetAt(t);
    if (!then) return std::nullopt;
    if (*then != raw + dst) {
      icu::TimeZoneTransition change;
      if (zone_->getPreviousTransition(t, true, change)) t = change.getTime();
    }
    return t;
  }

  // The number of the local day of `wholeSeconds` (days since 1970-01-01) where the plain way
  // takes it; nullopt elsewhere.
  std::optional<long long> plainDayNumber(double wholeSeconds) {
    const double ms = wholeSeconds * kMsPerSecond;
    if (!plainAt(ms)) return std::nullopt;
    const std::optional<int32_t> offset = offsetAt(ms);
    if (!offset) return std::nullopt;
    return floorDiv(static_cast<long long>(ms) + *offset, kMsPerDay);
  }

  // The instant of h:m:s on the local day of `wholeSeconds` (as timeAt has it). Asked several
  // times a tick for the same few times of the same day: the last answers are kept.
  std::optional<double> timeOnDayOf(double wholeSeconds, int hour, int minute, int second) {
    const double ms = wholeSeconds * kMsPerSecond;
    // Only the plain way leaves its day in day_.
    const bool plain = plainAt(ms);
    const int time = hour * 3600 + minute * 60 + second;
    if (plain) {
      const std::optional<int32_t> offset = offsetAt(ms);
      if (!offset) return std::nullopt;
      const long long local = static_cast<long long>(ms) + *offset;
      for (const Answer& answer : answers_)
        if (answer.known && answer.time == time && local >= answer.dayStart &&
            local - answer.dayStart < kMsPerDay)
          return answer.ms;
    }
    const std::optional<Fields> f = fieldsAt(wholeSeconds);
    if (!f) return std::nullopt;
    const std::optional<double> at = timeAt(f->year, f->month, f->day, hour, minute, second);
    if (plain && at) {
      answers_[nextAnswer_] = Answer{true, day_.start, time, *at};
      nextAnswer_ = (nextAnswer_ + 1) % answers_.size();
    }
    return at;
  }

  // Whether year-month-day names a real day of ICU's calendar, for years the plain way does not
  // take (checked in UTC, where no zone can shift it).
  bool icuIsRealDay(int year, int month, int day) {
    auto ms = icuTimeAt(year, month, day, 12, 0, 0);
    if (!ms) return false;
    auto back = icuFieldsAt(*ms);
    return back && back->year == year && back->month == month && back->day == day;
  }

 private:
  std::optional<Fields> icuFieldsAt(double ms) {
    icu::Calendar& cal = *calendar_;
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(ms, status);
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

  // The lenient calendar's own rules (skipped and repeated times as set in makeCalendar).
  std::optional<double> icuTimeAt(int year, int month, int day, int hour, int minute, int second) {
    icu::Calendar& cal = *calendar_;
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

  // Whether the plain way takes the instant `ms`: a zone whose offsets it reads, in the plain years.
  bool plainAt(double ms) const { return zone_ && ms >= kFirstPlainMs && ms <= kLastPlainMs; }

  // The zone's offset at `ms`, raw and daylight together. Nearly every question falls between the
  // same two changes of the zone as the one before: that stretch is kept.
  std::optional<int32_t> offsetAt(double ms) {
    if (ms >= span_.from && ms < span_.to) return span_.offset;
    UErrorCode status = U_ZERO_ERROR;
    int32_t raw = 0, dst = 0;
    zone_->getOffset(ms, false, raw, dst, status);
    if (U_FAILURE(status)) return std::nullopt;
    constexpr double kNever = std::numeric_limits<double>::infinity();
    icu::TimeZoneTransition change;
    span_.from = zone_->getPreviousTransition(ms, true, change) ? change.getTime() : -kNever;
    span_.to = zone_->getNextTransition(ms, false, change) ? change.getTime() : kNever;
    span_.offset = raw + dst;
    return span_.offset;
  }

  // Two days: more than any two of a zone's offsets lie apart.
  static constexpr double kSpanMargin = 2 * kMsPerDay;

  std::unique_ptr<icu::Calendar> calendar_;
  const icu::BasicTimeZone* zone_;  // the calendar's
  // From `from` (a change of the zone, included) to `to` (the next, excluded) its offset is `offset`;
  // empty at first.
  struct {
    double from = 0, to = 0;
    int32_t offset = 0;
  } span_;
  // The local day last worked out: its first local millisecond and its date.
  struct {
    bool known = false;
    long long start = 0;
    int year = 0, month = 0, day = 0, weekday = 0;
  } day_;
  // Times of day (seconds into it) asked on local days (their first local millisecond).
  struct Answer {
    bool known = false;
    long long dayStart = 0;
    int time = 0;
    double ms = 0;
  };
  std::array<Answer, 4> answers_;
  size_t nextAnswer_ = 0;
};

// Making an ICU calendar or format reads locale and zone data and costs far more than using one,
// and neither may be used by two threads at once: each thread keeps the ones it made, by zone,
// locale and pattern. The machine's zone or locale changing gives other ids, so new objects. An
// object lent out is valid until the next lookup on the same thread.
class IcuObjects {
 public:
  static IcuObjects& forThisThread() {
    thread_local IcuObjects objects;
    return objects;
  }

  ZoneCalendar* calendar(std::string_view zone, std::string_view locale) {
    // Nearly every call asks for one of the two asked for last (the host's, and UTC's for day
    // arithmetic).
    for (const Recent& r : recent_)
      if (r.calendar && zone == r.zone && locale == r.locale) return r.calendar;
    ZoneCalendar* found =
        lookup(calendars_, key({zone, locale}, true), [&]() -> std::unique_ptr<ZoneCalendar> {
          auto cal = makeCalendar(zone, locale, true);
          if (!cal) return nullptr;
          return std::make_unique<ZoneCalendar>(std::move(cal));
        });
    recent_[1] = std::move(recent_[0]);
    recent_[0] = Recent{std::string(zone), std::string(locale), found};
    return found;
  }
  Format* format(std::string_view pattern, std::string_view zone, std::string_view locale, bool lenient) {
    Format* f = lookup(formats_, key({pattern, zone, locale}, lenient),
                       [&] { return std::make_unique<Format>(makeFormat(pattern, zone, locale, lenient)); });
    return f && f->format ? f : nullptr;
  }

 private:
  // Zones, locales and patterns are few; a thread that meets many starts over.
  static constexpr std::size_t kMaxKept = 64;

  const std::string& key(std::initializer_list<std::string_view> parts, bool lenient) {
    key_.clear();
    for (std::string_view part : parts) {
      key_.append(part);
      key_.push_back('\0');
    }
    key_.push_back(lenient ? 'L' : 'S');
    return key_;
  }

  template <typename T, typename Make>
  T* lookup(std::map<std::string, std::unique_ptr<T>, std::less<>>& kept, const std::string& key, Make make) {
    if (auto it = kept.find(key); it != kept.end()) return it->second.get();
    if (kept.size() >= kMaxKept) {
      kept.clear();
      recent_ = {};
    }
    std::unique_ptr<T> made = make();
    if (!made) return nullptr;
    return kept.emplace(key, std::move(made)).first->second.get();
  }

  std::string key_;
  std::map<std::string, std::unique_ptr<ZoneCalendar>, std::less<>> calendars_;
  std::map<std::string, std::unique_ptr<Format>, std::less<>> formats_;
  struct Recent {
    std::string zone, locale;
    ZoneCalendar* calendar = nullptr;
  };
  std::array<Recent, 2> recent_;
};

ZoneCalendar* calendarFor(std::string_view zone, std::string_view locale) {
  return IcuObjects::forThisThread().calendar(zone, locale);
}

ZoneCalendar* utcCalendar() { return calendarFor("UTC", "en_US_POSIX"); }

bool isTimeOfDay(int hour, int minute, int second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Whether year-month-day names a real Gregorian day.
bool isRealDay(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  if (year >= kFirstPlainYear && year <= kLastPlainYear) return day <= daysInMonth(year, month);
  ZoneCalendar* utc = utcCalendar();
  return utc && utc->icuIsRealDay(year, month, day);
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
  ZoneCalendar* cal = calendarFor(zone_, locale_);
  if (!cal) return c;
  auto [whole, nanos] = splitSeconds(d.secondsSince1970);
  auto f = cal->fieldsAt(whole);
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
  if (!isTimeOfDay(c.hour, c.minute, c.second)) return std::nullopt;
  if (c.nanosecond < 0 || c.nanosecond > 999999999) return std::nullopt;
  if (!isRealDay(c.year, c.month, c.day)) return std::nullopt;
  ZoneCalendar* cal = calendarFor(zone_, locale_);
  if (!cal) return std::nullopt;
  auto ms = cal->timeAt(c.year, c.month, c.day, c.hour, c.minute, c.second);
  if (!ms) return std::nullopt;
  return Date{*ms / kMsPerSecond + c.nanosecond / 1e9};
}

std::optional<Date> Calendar::dateBySettingTime(Date day, int hour, int minute, int second) const {
  // Asked several times a tick: one calendar lookup, and the day's own fields need no check.
  if (!usable(day) || !isTimeOfDay(hour, minute, second)) return std::nullopt;
  ZoneCalendar* cal = calendarFor(zone_, locale_);
  if (!cal) return std::nullopt;
  auto ms = cal->timeOnDayOf(std::floor(day.secondsSince1970), hour, minute, second);
  if (!ms) return std::nullopt;
  return Date{*ms / kMsPerSecond};
}

std::optional<Date> Calendar::dateByAddingDays(Date d, int days) const {
  if (!usable(d)) return std::nullopt;
  if (days == 0) return d;
  DateComponents c = components(d);
  if (c.month == 0) return std::nullopt;
  // The day arithmetic is done in UTC so that no zone rule moves the wall time on the way.
  ZoneCalendar* utc = utcCalendar();
  if (!utc) return std::nullopt;
  auto noon = utc->timeAt(c.year, c.month, c.day, 12, 0, 0);
  if (!noon) return std::nullopt;
  auto target = utc->fieldsAt(*noon / kMsPerSecond + 86400.0 * days);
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
  // Asked at every tick: in the plain years the days' numbers order them as their dates do.
  if (ZoneCalendar* cal = usable(a) && usable(b) ? calendarFor(zone_, locale_) : nullptr) {
    const std::optional<long long> dayA = cal->plainDayNumber(splitSeconds(a.secondsSince1970).first);
    const std::optional<long long> dayB = cal->plainDayNumber(splitSeconds(b.secondsSince1970).first);
    if (dayA && dayB) return *dayA < *dayB ? -1 : *dayB < *dayA ? 1 : 0;
  }
  DateComponents ca = components(a), cb = components(b);
  auto ka = std::tie(ca.year, ca.month, ca.day), kb = std::tie(cb.year, cb.month, cb.day);
  if (ka < kb) return -1;
  if (kb < ka) return 1;
  return 0;
}

namespace {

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

namespace {
// The program's own wall-clock texts (the debug log's, the statistics', the sync file's) are
// written and read at every line: in Latin digits they go straight between the text and the
// calendar's fields, as ICU would take them; anything else goes through ICU.
constexpr std::string_view kWallClockPattern = "yyyy-MM-dd HH:mm:ss";

bool latinDigits(std::string_view locale) {
  constexpr std::string_view kLatin = "@numbers=latn";
  return locale == "en_US_POSIX" ||
         (locale.size() > kLatin.size() && locale.substr(locale.size() - kLatin.size()) == kLatin);
}

// The fields of a text exactly of kWallClockPattern's form, years 1 to 9999; nullopt otherwise.
std::optional<DateComponents> wallClockFields(std::string_view text) {
  if (text.size() != 19) return std::nullopt;
  auto number = [&](size_t at, size_t digits) -> std::optional<int> {
    int value = 0;
    for (size_t i = at; i < at + digits; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  for (auto [at, separator] : {std::pair<size_t, char>{4, '-'}, {7, '-'}, {10, ' '}, {13, ':'}, {16, ':'}})
    if (text[at] != separator) return std::nullopt;
  auto y = number(0, 4), mo = number(5, 2), d = number(8, 2), h = number(11, 2), mi = number(14, 2),
       se = number(17, 2);
  if (!y || !mo || !d || !h || !mi || !se || *y < 1) return std::nullopt;
  DateComponents c;
  c.year = *y;
  c.month = *mo;
  c.day = *d;
  c.hour = *h;
  c.minute = *mi;
  c.second = *se;
  return c;
}
}  // namespace

std::string DateFormatter::string(Date d) const {
  if (!usable(d)) return {};
  if (pattern_ == kWallClockPattern && latinDigits(locale_.value_or("en_US_POSIX"))) {
    // Whole seconds of the milliseconds ICU would format.
    const double whole = std::floor(std::floor(d.secondsSince1970 * kMsPerSecond) / kMsPerSecond);
    ZoneCalendar* cal = calendarFor(zone_.value_or("UTC"), locale_.value_or("en_US_POSIX"));
    std::optional<Fields> f = cal ? cal->fieldsAt(whole) : std::nullopt;
    if (f && f->year >= 1 && f->year <= 9999) {
      char text[24];
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f->year, f->month, f->day, f->hour,
                    f->minute, f->second);
      return text;
    }
  }
  Format* fmt = IcuObjects::forThisThread().format(pattern_, zone_.value_or("UTC"),
                                                   locale_.value_or("en_US_POSIX"), false);
  if (!fmt) return {};
  icu::UnicodeString out;
  UErrorCode status = U_ZERO_ERROR;
  // Floor: sub-second fields show truncated milliseconds, never rounded up into the next second.
  // Formatting with the format's own calendar spares the copy that format(UDate) makes.
  fmt->calendar->setTime(std::floor(d.secondsSince1970 * kMsPerSecond), status);
  icu::FieldPositionIterator* noPositions = nullptr;
  if (U_SUCCESS(status)) fmt->format->format(*fmt->calendar, out, noPositions, status);
  if (U_FAILURE(status)) return {};  // e.g. a letter that is no pattern field
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

std::optional<Date> DateFormatter::date(std::string_view text) const {
  const std::string zone = zone_.value_or("UTC");
  const std::string locale = locale_.value_or("en_US_POSIX");
  if (pattern_ == kWallClockPattern && latinDigits(locale))
    if (std::optional<DateComponents> c = wallClockFields(text)) return Calendar(zone, locale).date(*c);
  icu::UnicodeString utext = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  // Field validity is judged in UTC, where no wall time is skipped; the instant then comes from the
  // zone with a lenient calendar, so a skipped time moves to the end of the gap as in Calendar.
  IcuObjects& objects = IcuObjects::forThisThread();
  Format* check = objects.format(pattern_, "UTC", locale, false);
  if (!check || !parseWhole(*check->format, utext)) return std::nullopt;
  Format* fmt = objects.format(pattern_, zone, locale, true);
  if (!fmt) return std::nullopt;
  auto ms = parseWhole(*fmt->format, utext);
  if (!ms) return std::nullopt;
  return Date{*ms / kMsPerSecond};
}

bool isKnownTimeZone(const std::string& id) {
  if (id.empty()) return false;
  // The host asks at every reading of its zone; the answer for a name never changes.
  thread_local std::map<std::string, bool, std::less<>> known;
  if (auto it = known.find(id); it != known.end()) return it->second;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString canonical;
  UBool isSystem = false;
  icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(id), canonical, isSystem, status);
  bool answer = U_SUCCESS(status) && isSystem && canonical != icu::UnicodeString(u"Etc/Unknown");
  if (known.size() >= 64) known.clear();
  known.emplace(id, answer);
  return answer;
}

}  // namespace os
