#include "app/shared/settings_reader.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shared/state.h"
#include "app/shared/text_utils.h"
#include "app/shared/time_of_day.h"
#include "platform/os/host.h"

namespace app {

namespace {

using json = nlohmann::json;

void print(std::string_view line) { os::Host::current().console().print(line); }

std::string dumped(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> stringValue(const json& object, std::string_view key) {
  const json* v = member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<int64_t> integerValue(const json& object, std::string_view key) {
  const json* v = member(object, key);
  if (!v) return std::nullopt;
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<int64_t>();
  if (v->is_number_unsigned()) {
    uint64_t u = v->get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v->is_number_float()) {
    double d = v->get<double>();
    // 2^63 is exactly representable; every double below it and at or above -2^63 fits.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0) {
      return std::nullopt;
    }
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

std::optional<bool> booleanValue(const json& object, std::string_view key) {
  const json* v = member(object, key);
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) {
    // By value: 1 and 1.0 alike, as the integer rule reads 30.0 as 30.
    double d = v->get<double>();
    if (d == 0) return false;
    if (d == 1) return true;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> stringList(const json& object, std::string_view key) {
  const json* v = member(object, key);
  if (!v || !v->is_array()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(v->size());
  for (const json& e : *v) {
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

// The array under `key` when every element is an object.
const json* objectArray(const json& object, std::string_view key) {
  const json* v = member(object, key);
  if (!v || !v->is_array()) return nullptr;
  for (const json& e : *v) {
    if (!e.is_object()) return nullptr;
  }
  return v;
}

// The object the text holds; empty when it is no object, with the parse error printed.
json documentFromText(const std::string& text) {
  std::string error;
  std::optional<json> parsed = parseJson(text, error);
  if (!parsed) {
    print("Settings JSON could not be parsed: " + error);
    return json::object();
  }
  if (!parsed->is_object()) return json::object();
  return std::move(*parsed);
}

json settingsDocument() {
  std::optional<std::string> text = settingsDocumentText();
  return text ? documentFromText(*text) : json::object();
}

std::vector<habit> habitList(const json& document, const char* key) {
  std::vector<habit> out;
  const json* list = objectArray(document, key);
  if (!list) return out;
  print(std::string(key) + ": " + dumped(*list));
  for (const json& e : *list) out.push_back(habitFromJson(e));
  return out;
}

}  // namespace

std::optional<std::string> settingsDocumentText() {
  os::Host& host = os::Host::current();
  if (std::optional<std::string> stored = host.defaults().string(kUserdefaultsSelectedJson)) return stored;
  std::optional<std::string> path = host.bundle().pathForResource("settings", "json");
  if (!path) return std::nullopt;
  return host.files().contents(*path);
}

habit habitFromJson(const json& object) {
  std::vector<std::string> allowApps =
      stringList(object, kSettingsAllowAppsKey).value_or(std::vector<std::string>{});
  const bool openSpecificApps = !allowApps.empty();
  return habit{
      .name = stringValue(object, "name").value_or(""),
      .durationSeconds = integerValue(object, "durationSeconds").value_or(0),
      .urlsArray = stringList(object, "videoUrl").value_or(std::vector<std::string>{}),
      .logQuantity = booleanValue(object, "logQuantity").value_or(false),
      .logQuantityQuestion = stringValue(object, "logQuantityQuestion"),
      .openSpecificApps = openSpecificApps,
      .allowUrls = stringList(object, kSettingsAllowUrlsKey).value_or(std::vector<std::string>{}),
      .allowApps = std::move(allowApps),
  };
}

activityChoice activityChoiceFromJson(const json& object) {
  return activityChoice{
      .name = stringValue(object, "name").value_or(""),
      .urlsArray = stringList(object, "videoUrl").value_or(std::vector<std::string>{}),
      .logQuantityQuestion = stringValue(object, "logQuantityQuestion").value_or(""),
      .logQuantity = booleanValue(object, "logQuantity").value_or(false),
  };
}

breakActivity breakActivityFromJson(const json& object) {
  std::vector<std::string> allowApps =
      stringList(object, kSettingsAllowAppsKey).value_or(std::vector<std::string>{});
  const bool openSpecificApps = !allowApps.empty();
  const bool typeIsRandomChoice = stringValue(object, "type") == std::optional<std::string>("random-choice");
  std::vector<activityChoice> choices;
  if (const json* list = objectArray(object, "choices")) {
    for (const json& e : *list) choices.push_back(activityChoiceFromJson(e));
  }
  const bool isRandomChoice = typeIsRandomChoice && !choices.empty();
  return breakActivity{
      .name = stringValue(object, "name").value_or(""),
      .durationSeconds = integerValue(object, "durationSeconds").value_or(0),
      .IncludeInEveryBreak = booleanValue(object, "includeInEveryBreak").value_or(false),
      .urlsArray = stringList(object, "videoUrl").value_or(std::vector<std::string>{}),
      .logQuantity = booleanValue(object, "logQuantity").value_or(false),
      .isRandomChoice = isRandomChoice,
      .choices = std::move(choices),
      .logQuantityQuestion = stringValue(object, "logQuantityQuestion"),
      .openSpecificApps = openSpecificApps,
      .allowUrls = stringList(object, kSettingsAllowUrlsKey).value_or(std::vector<std::string>{}),
      .allowApps = std::move(allowApps),
      .isOfficeFriendly = booleanValue(object, "isOfficeFriendly").value_or(false),
  };
}

void readSettingsJsonDictionary() {
  arrAllMorningHabits.clear();
  arrAllEveningHabits.clear();
  arrAllbreakActivities.clear();

  const json document = settingsDocument();

  arrAllMorningHabits = habitList(document, kSettingsMorningHabitsKey);
  arrAllEveningHabits = habitList(document, kSettingsEveningHabitsKey);

  if (const json* list = objectArray(document, kSettingsBreakActivitiesKey)) {
    print(std::string(kSettingsBreakActivitiesKey) + ": " + dumped(*list));
    for (const json& e : *list) arrAllbreakActivities.push_back(breakActivityFromJson(e));
  }

  if (std::optional<int64_t> minutes = integerValue(document, kSettingsBreakAfterMinutesKey)) {
    print(kSettingsBreakAfterMinutesKey);
    breakAfterMinutes = *minutes;
    print(std::to_string(breakAfterMinutes));
  }
  if (std::optional<std::string> text = stringValue(document, kSettingsStartTimeKey)) {
    startTime = getTimeFromString(*text);
  }
  if (std::optional<std::string> text = stringValue(document, kSettingsShutOffTimeKey)) {
    shutOffTime = getTimeFromString(*text);
  }
}

}  // namespace app
