#pragma once
// A wall-clock instant with sub-second precision, independent of any calendar or time zone.
#include <compare>

namespace os {

struct Date {
  double secondsSince1970 = 0;

  static Date fromSeconds(double s) { return Date{s}; }
  Date adding(double seconds) const { return Date{secondsSince1970 + seconds}; }
  // Seconds from `other` to this date (positive when this one is later).
  double since(Date other) const { return secondsSince1970 - other.secondsSince1970; }
  auto operator<=>(const Date&) const = default;
};

}  // namespace os
