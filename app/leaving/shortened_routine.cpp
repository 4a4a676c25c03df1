/*
 * Caps habit and break durations in the settings JSON and cuts the morning and evening lists to a
 * fixed number of entries. shortenStoredRoutine passes shortenDocument to editStoredSettings as
 * the edit to make, then turns the outcome into flags and an error text. The settings are read
 * again at the end whatever the outcome was.
 */
#include "app/leaving/shortened_routine.h"

#include <cmath>

#include "app/shared/debug_log.h"
#include "app/shared/settings_reader.h"

namespace app {

namespace {

// A whole number of seconds above the cap (an integral real such as 45.0 counts).
bool aboveCap(const nlohmann::json& v) {
  // Tested before the signed case because is_number_integer is also true for unsigned values; a
  // number above the int64_t range would otherwise turn negative and escape the cap.
  if (v.is_number_unsigned()) return v.get<uint64_t>() > static_cast<uint64_t>(kShortenedHabitSeconds);
  if (v.is_number_integer()) return v.get<int64_t>() > kShortenedHabitSeconds;
  if (!v.is_number_float()) return false;
  // No conversion to an integer: a huge real does not fit one.
  const double d = v.get<double>();
  return std::isfinite(d) && std::trunc(d) == d && d > static_cast<double>(kShortenedHabitSeconds);
}

// Caps the list's durations; with `cut`, keeps its first entries within the routine's budget.
bool shortenList(nlohmann::json& document, const char* key, bool cut) {
  auto it = document.find(key);
  if (it == document.end() || !isObjectList(*it)) return false;
  for (auto& entry : *it) {
    auto duration = entry.find("durationSeconds");
    // The whole JSON value is replaced, so a real 45.0 becomes the integer 30.
    if (duration != entry.end() && aboveCap(*duration)) *duration = kShortenedHabitSeconds;
  }
  if (!cut) return false;
  // 300 / 30 gives 10, so an eleventh entry goes even when the durations add up to less than 300
  // seconds.
  const size_t keep = static_cast<size_t>(kShortenedRoutineSeconds / kShortenedHabitSeconds);
  if (it->size() <= keep) return false;
  it->erase(it->begin() + static_cast<std::ptrdiff_t>(keep), it->end());
  return true;
}

}  // namespace

bool shortenDocument(nlohmann::json& document) {
  if (!document.is_object()) return false;
  // Two separate statements, since calling shortenList inside the || would skip the evening list
  // once a morning habit was removed.
  const bool morning = shortenList(document, kSettingsMorningHabitsKey, true);
  const bool evening = shortenList(document, kSettingsEveningHabitsKey, true);
  shortenList(document, kSettingsBreakActivitiesKey, false);
  return morning || evening;
}

ShortenedRoutine shortenStoredRoutine() {
  ShortenedRoutine result;
  switch (editStoredSettings(
      [&](nlohmann::json& document) { result.anyHabitRemoved = shortenDocument(document); })) {
    case SettingsEdit::stored:
      result.stored = true;
      break;
    case SettingsEdit::unreadable:
      result.error = "Your settings could not be read, so your habits stay as they were.";
      break;
    case SettingsEdit::unstorable:
      // The edit had already set this flag before the storing failed.
      result.anyHabitRemoved = false;
      result.error = "Your shortened settings could not be stored, so your habits stay as they were.";
      break;
  }
  if (!result.error.empty()) addLog("Shortened routine failed: " + result.error);
  readSettingsJsonDictionary();
  return result;
}

}  // namespace app
