#pragma once
// The settings document's reader: turns the stored document (the text under
// kUserdefaultsSelectedJson when the defaults hold a String there, else the bundle's
// "settings.json") into arrAllMorningHabits, arrAllEveningHabits, arrAllbreakActivities,
// breakAfterMinutes, startTime and shutOffTime.
//
// The three lists are always replaced; the interval and the two times keep their previous values
// when the document lacks them. Values are type-tested key by key: a value of another JSON type
// counts as absent and takes its default. Booleans take true/false and the numbers 0 and 1 (by
// value, so 1.0 too); integers take numbers with an integral value that fits int64 (30.0 too);
// durations are such integers brought into 0 to 24 hours (durationValue); a list counts only when
// every element has the right type. Nothing is thrown; a parse error is
// printed on the console, a missing bundle copy is not.
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shared/records.h"

namespace app {

// The document's keys.
inline constexpr const char* kSettingsMorningHabitsKey = "morningHabits";
inline constexpr const char* kSettingsEveningHabitsKey = "eveningHabits";
inline constexpr const char* kSettingsBreakActivitiesKey = "breakActivities";
inline constexpr const char* kSettingsBreakAfterMinutesKey = "breakAfterMinutes";
inline constexpr const char* kSettingsStartTimeKey = "startTime";
inline constexpr const char* kSettingsShutOffTimeKey = "shutOffTime";
inline constexpr const char* kSettingsAllowUrlsKey = "allowUrls";
inline constexpr const char* kSettingsAllowAppsKey = "allowApps";

void readSettingsJsonDictionary();

// A working time of a document (kSettingsStartTimeKey, kSettingsShutOffTimeKey): `given` when a
// text stands under the key (a value of another kind counts as none), `time` when parsedTimeOfDay
// reads that text, `written`.
struct WorkingTime {
  bool given = false;
  std::optional<Time> time;
  std::string written;
};
WorkingTime workingTimeIn(const nlohmann::json& document, const char* key);
// The working times a document holds that cannot be read (no text, or a text parsedTimeOfDay does
// not read), each said for the person who wrote it: its key, and a sentence naming it, what was
// written and the form that reads.
struct UnreadableWorkingTime {
  const char* key;
  std::string message;
};
std::vector<UnreadableWorkingTime> unreadableWorkingTimes(const nlohmann::json& document);

// Every duration read from a stored document lies within 0 s and 24 h, so sums and differences of
// them cannot overflow. durationValue reads `key` of `object` by the integer rule and brings a
// value outside that range to the nearer end, printing one line on the console that names the key,
// `owner` (the record's name, when not empty) and both values. A value that breaks the integer
// rule (not a number, not whole, NaN, beyond int64) is nullopt, as for any integer.
inline constexpr int64_t kMaxStoredDurationSeconds = 24 * 60 * 60;
enum class DurationUnit : int64_t { seconds = 1, minutes = 60 };
std::optional<int64_t> durationValue(const nlohmann::json& object, std::string_view key, DurationUnit unit,
                                     std::string_view owner);

// The document's text: the stored one whenever one is stored (even when unusable), else the
// bundle's copy; nullopt when neither can be read.
std::optional<std::string> settingsDocumentText();

// True when `value` is a list whose every element is an object (an empty list too).
bool isObjectList(const nlohmann::json& value);

// Edits the stored settings document in place and stores it back, pretty-printed, under
// kUserdefaultsSelectedJson: what `edit` leaves alone is kept as it stands (member order aside).
// The document is settingsDocumentText()'s. One that cannot be read (no text, not JSON, not an
// object) is not edited; one that does not serialise is edited but not stored. In both cases the
// stored text stays exactly as it was and the error is printed on the console.
enum class SettingsEdit { stored, unreadable, unstorable };
SettingsEdit editStoredSettings(const std::function<void(nlohmann::json& document)>& edit);

// One record from one JSON object of the document (a non-object gives the all-default record).
habit habitFromJson(const nlohmann::json& object);
breakActivity breakActivityFromJson(const nlohmann::json& object);
activityChoice activityChoiceFromJson(const nlohmann::json& object);

}  // namespace app
