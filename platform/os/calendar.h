#pragma once
// Calendars, time zones and date patterns (ICU, UTS 35 patterns).
//
// "Today at h:m:s" in the user's calendar and time zone: a time that the clock skips moves to the
// next existing time (the end of the gap), a time that occurs twice takes its first occurrence;
// a zone's rules do not change while the program runs, so the day and the offset last worked
// out in a zone, and the last times asked on that day, are kept. Calendar::current() and a
// DateFormatter without a zone read the host's zone and locale when they are made; the ICU objects
// behind them are kept per thread for each zone, locale and pattern, so making these per use
// costs little.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/date.h"

namespace os {

struct DateComponents {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  int nanosecond = 0;
  int weekday = 0;  // 1 Sunday ... 7 Saturday
};

class Calendar {
 public:
  // The user's Gregorian calendar in the host's time zone and locale.
  static Calendar current();
  Calendar(std::string timeZoneId, std::string localeId);

  DateComponents components(Date d) const;
  // The instant of `day`'s calendar day at h:m:s (see the rule above).
  std::optional<Date> dateBySettingTime(Date day, int hour, int minute, int second) const;
  // From local components (gap and repeat as above); nullopt when they do not form a date.
  std::optional<Date> date(const DateComponents& c) const;
  std::optional<Date> dateByAddingDays(Date d, int days) const;
  Date dateByAddingMinutes(Date d, long long minutes) const;
  Date startOfDay(Date d) const;
  // -1, 0, 1 comparing the calendar days (year, month, day) of a and b.
  int compareDays(Date a, Date b) const;

  const std::string& timeZoneId() const { return zone_; }
  const std::string& localeId() const { return locale_; }

 private:
  std::string zone_;
  std::string locale_;
};

class DateFormatter {
 public:
  // In the host's time zone and locale.
  explicit DateFormatter(std::string pattern);
  DateFormatter(std::string pattern, std::string timeZoneId, std::string localeId);

  std::string string(Date d) const;
  // Strict: the whole text must match the pattern.
  std::optional<Date> date(std::string_view text) const;

 private:
  std::string pattern_;
  std::optional<std::string> zone_;
  std::optional<std::string> locale_;
};

// Whether an IANA zone name is known.
bool isKnownTimeZone(const std::string& id);

}  // namespace os
