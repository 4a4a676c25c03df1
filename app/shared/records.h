/*
 * Holds plain value types for habits, break activities and times of day, with no behaviour beyond
 * memberwise equality. Optional fields keep "absent" apart from zero, false or empty, and the
 * comparison respects that difference.
 */
#pragma once
// The routine records read from the settings document, and the time of day. Plain values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct habit {
  std::optional<std::string> name;
  std::optional<int64_t> durationSeconds;
  std::vector<std::string> urlsArray;
  std::optional<bool> logQuantity;
  std::optional<std::string> logQuantityQuestion;
  std::optional<bool> openSpecificApps;
  // An absent list and an empty one are distinct here and compare unequal, unlike `urlsArray`,
  // which can only be empty.
  std::optional<std::vector<std::string>> allowUrls;
  std::optional<std::vector<std::string>> allowApps;
  bool operator==(const habit&) const = default;
};

struct activityChoice {
  std::optional<std::string> name;
  std::vector<std::string> urlsArray;
  std::optional<std::string> logQuantityQuestion;
  std::optional<bool> logQuantity;
  bool operator==(const activityChoice&) const = default;
};

struct breakActivity {
  std::optional<std::string> name;
  std::optional<int64_t> durationSeconds;
  std::optional<bool> IncludeInEveryBreak;
  std::vector<std::string> urlsArray;
  std::optional<bool> logQuantity;
  std::optional<bool> isRandomChoice;
  // Compared element by element, so the same choices in another order make the records unequal.
  std::vector<activityChoice> choices;
  std::optional<std::string> logQuantityQuestion;
  std::optional<bool> openSpecificApps;
  std::optional<std::vector<std::string>> allowUrls;
  std::optional<std::vector<std::string>> allowApps;
  std::optional<bool> isOfficeFriendly;
  bool operator==(const breakActivity&) const = default;
};

// A time of day; the parser does not enforce the ranges.
struct Time {
  // The default is midnight; code that uses these must cope with values such as hour 25.
  int64_t hour = 0;
  int64_t minute = 0;
  int64_t second = 0;
  bool operator==(const Time&) const = default;
};

}  // namespace app
