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
// a list counts only when every element has the right type. Nothing is thrown; a parse error is
// printed on the console, a missing bundle copy is not.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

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

// The document's text: the stored one whenever one is stored (even when unusable), else the
// bundle's copy; nullopt when neither can be read.
std::optional<std::string> settingsDocumentText();

// One record from one JSON object of the document (a non-object gives the all-default record).
habit habitFromJson(const nlohmann::json& object);
breakActivity breakActivityFromJson(const nlohmann::json& object);
activityChoice activityChoiceFromJson(const nlohmann::json& object);

}  // namespace app
