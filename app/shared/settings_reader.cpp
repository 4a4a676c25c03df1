/*
 * Turns the settings JSON into the program-wide routine model and stores edits of it back in the
 * user defaults. Reading goes from settingsDocumentText through parseJson to a JSON object. Small
 * typed getters then take one key at a time and give nullopt for a value of the wrong type, which
 * the record builders replace by a default. readSettingsJsonDictionary puts the results into the
 * variables of state.h, so code that relies on those must run after it. Editing starts from the
 * same text but refuses a document that reading would treat as empty.
 */
#include "app/shared/settings_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/shared/debug_log.h"
#include "app/shared/state.h"
#include "app/shared/text_utils.h"
#include "app/shared/time_of_day.h"
#include "platform/os/host.h"

namespace app {

namespace {

using json = nlohmann::json;

void print(std::string_view line) { os::Host::current().console().print(line); }

// The replace handler swaps invalid UTF-8 for a replacement character. The default handler would
// throw, and a console line would then break off the reading.
std::string dumped(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// The pointer leads into `object`, so it holds only while that object lives unchanged. A JSON null
// under the key is still found; nullptr means no such key, or no object to look in.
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

// The library keeps signed, unsigned and floating numbers apart, so each kind has its own range
// test. 30.0 gives 30, while 30.5 and the integer 2^63 give nullopt.
std::optional<int64_t> integerValue(const json& object, std::string_view key) {
  const json* v = member(object, key);
  if (!v) return std::nullopt;
  // is_number_integer() is true for unsigned numbers too. Without the second test a value above
  // the int64 maximum would be taken here and skip the check below.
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
    // The range test above must come first: converting a double that does not fit int64 is
    // undefined behaviour.
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

// Whole numbers within 0 to 24 hours in `unit`; what lies outside is brought to the nearer end and
// named once, as it is read. A value that breaks the integer rule stays absent.
std::optional<int64_t> durationWithinDay(std::optional<int64_t> value, DurationUnit unit,
                                         std::string_view what) {
  if (!value) return std::nullopt;
  // The enum's value is the unit's length in seconds, so the limit for minutes is 86400 / 60 =
  // 1440. 2000 minutes become 1440, and -5 becomes 0.
  const int64_t most = kMaxStoredDurationSeconds / static_cast<int64_t>(unit);
  const int64_t within = std::clamp<int64_t>(*value, 0, most);
  if (within != *value)
    print(std::string(what) + " " + std::to_string(*value) + " read as " + std::to_string(within) +
          ": a duration lies within 0 and 24 hours");
  return within;
}

// Numbers other than 0 and 1, and texts such as "true", give nullopt; the record builders then
// take false.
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
    // One element that is no text voids the whole list: ["a", 1] gives nullopt, not ["a"].
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

// The array under `key` when every element is an object.
const json* objectArray(const json& object, std::string_view key) {
  const json* v = member(object, key);
  return v && isObjectList(*v) ? v : nullptr;
}

// The object the text holds; empty when it is no object, with the parse error printed.
json documentFromText(const std::string& text) {
  std::string error;
  std::optional<json> parsed = parseJson(text, error);
  if (!parsed) {
    print("Settings JSON could not be parsed: " + error);
    return json::object();
  }
  // Valid JSON of another kind, such as [], becomes an empty object without a message, and its
  // keys then read as absent.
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
  // Printed as the document holds it, before durations are clamped and defaults filled in.
  print(std::string(key) + ": " + dumped(*list));
  for (const json& e : *list) out.push_back(habitFromJson(e));
  return out;
}

}  // namespace

// Builds the label for the clamping message. With the key durationSeconds, the owner Walk and the
// value 90000, the line starts: "durationSeconds" of "Walk" 90000 read as 86400.
std::optional<int64_t> durationValue(const json& object, std::string_view key, DurationUnit unit,
                                     std::string_view owner) {
  std::string what = "\"" + std::string(key) + "\"";
  if (!owner.empty()) what += " of \"" + std::string(owner) + "\"";
  return durationWithinDay(integerValue(object, key), unit, what);
}

bool isObjectList(const json& value) {
  if (!value.is_array()) return false;
  for (const json& e : value) {
    if (!e.is_object()) return false;
  }
  return true;
}

// `edit` works on a parsed copy, and the defaults are touched by the single set() at the end. When
// the text came from the bundle, the result still goes to the defaults, where settingsDocumentText
// looks first from then on.
SettingsEdit editStoredSettings(const std::function<void(json& document)>& edit) {
  std::optional<std::string> text = settingsDocumentText();
  std::optional<json> document;
  std::string parseError;
  if (text) document = parseJson(*text, parseError);
  if (!parseError.empty()) print(parseError);
  // Tested before the call, so `edit` can count on being given an object.
  if (!document || !document->is_object()) return SettingsEdit::unreadable;
  edit(*document);
  try {
    // This dump uses the strict default handler, which throws on invalid UTF-8. It runs before
    // set(), so a failure leaves the stored text untouched.
    const std::string pretty = document->dump(2);
    os::Host::current().defaults().set(kUserdefaultsSelectedJson, os::Value::string(pretty));
  } catch (const json::exception& e) {
    print(e.what());
    return SettingsEdit::unstorable;
  }
  return SettingsEdit::stored;
}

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
  // Taken before allowApps is moved into the record below, since the move gives its contents away.
  const bool openSpecificApps = !allowApps.empty();
  std::string name = stringValue(object, "name").value_or("");
  // The name labels the clamping message, so the duration is read before the name is moved into
  // the record.
  const int64_t duration = durationValue(object, "durationSeconds", DurationUnit::seconds, name).value_or(0);
  return habit{
      .name = std::move(name),
      .durationSeconds = duration,
      .urlsArray = stringList(object, "videoUrl").value_or(std::vector<std::string>{}),
      .logQuantity = booleanValue(object, "logQuantity").value_or(false),
      .logQuantityQuestion = stringValue(object, "logQuantityQuestion"),
      .openSpecificApps = openSpecificApps,
      .allowUrls = stringList(object, kSettingsAllowUrlsKey).value_or(std::vector<std::string>{}),
      .allowApps = std::move(allowApps),
  };
}

// An absent question becomes "" here, whereas habit and breakActivity keep it as an empty
// optional.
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
  // An absent type is nullopt, which compares unequal to the text and gives false.
  const bool typeIsRandomChoice = stringValue(object, "type") == std::optional<std::string>("random-choice");
  std::vector<activityChoice> choices;
  if (const json* list = objectArray(object, "choices")) {
    for (const json& e : *list) choices.push_back(activityChoiceFromJson(e));
  }
  // isRandomChoice implies at least one choice: a "random-choice" whose list is missing, empty or
  // malformed counts as an ordinary activity. The reverse does not hold, as choices are kept under
  // another type too.
  const bool isRandomChoice = typeIsRandomChoice && !choices.empty();
  std::string name = stringValue(object, "name").value_or("");
  const int64_t duration = durationValue(object, "durationSeconds", DurationUnit::seconds, name).value_or(0);
  return breakActivity{
      .name = std::move(name),
      .durationSeconds = duration,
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

namespace {

// Compares the text, not the pointers. Any key but the start time's is called the shut-off time,
// so pass one of those two.
const char* workingTimeName(const char* key) {
  return std::string_view(key) == kSettingsStartTimeKey ? "start time" : "shut-off time";
}

}  // namespace

// Tells three cases apart: nothing given, given but not readable as a time, and given with a time.
// The written text is kept in the last two, for messages.
WorkingTime workingTimeIn(const json& document, const char* key) {
  WorkingTime read;
  std::optional<std::string> text = stringValue(document, key);
  if (!text) return read;
  read.given = true;
  read.written = std::move(*text);
  read.time = parsedTimeOfDay(read.written);
  return read;
}

std::vector<UnreadableWorkingTime> unreadableWorkingTimes(const json& document) {
  std::vector<UnreadableWorkingTime> out;
  for (const char* key : {kSettingsStartTimeKey, kSettingsShutOffTimeKey}) {
    // A value that is no text is read as none (the time before it stays): said all the same.
    const json* value = member(document, key);
    // An absent key is no mistake and is not reported.
    if (!value) continue;
    WorkingTime read = workingTimeIn(document, key);
    if (read.time) continue;
    // workingTimeIn leaves `written` empty for a value that is no text, so its JSON form is shown
    // instead: the number 7 is reported as Start time "7".
    if (!read.given) read.written = value->dump(-1, ' ', false, json::error_handler_t::replace);
    std::string name = workingTimeName(key);
    // Plain ASCII arithmetic, 's' to 'S'; it relies on both names starting with a lowercase
    // letter.
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    out.push_back({key, name + " \"" + read.written +
                            "\" is not a time of day. Write the hour of the 24-hour clock, then the "
                            "minutes and seconds if you like, separated by colons, such as \"07:30\" or "
                            "\"21:00\"."});
  }
  return out;
}

void readSettingsJsonDictionary() {
  arrAllMorningHabits.clear();
  arrAllEveningHabits.clear();
  arrAllbreakActivities.clear();

  // Parsed once, so the lists, the interval and the times come from the same document.
  const json document = settingsDocument();

  arrAllMorningHabits = habitList(document, kSettingsMorningHabitsKey);
  arrAllEveningHabits = habitList(document, kSettingsEveningHabitsKey);

  if (const json* list = objectArray(document, kSettingsBreakActivitiesKey)) {
    print(std::string(kSettingsBreakActivitiesKey) + ": " + dumped(*list));
    for (const json& e : *list) arrAllbreakActivities.push_back(breakActivityFromJson(e));
  }

  if (std::optional<int64_t> minutes =
          durationValue(document, kSettingsBreakAfterMinutesKey, DurationUnit::minutes, "")) {
    print(kSettingsBreakAfterMinutesKey);
    // A 0 counts as present and is assigned; nullopt alone leaves the earlier interval standing.
    breakAfterMinutes = *minutes;
    print(std::to_string(breakAfterMinutes));
  }
  // A time that does not read would make the night last all day: no night, and only the roads
  // that need that time stop (dayRoads).
  std::string unparsed;
  const auto readTime = [&](const char* key, std::optional<Time>& value, bool& unreadable) {
    WorkingTime read = workingTimeIn(document, key);
    // Leaves both the time and its flag from an earlier reading. A given text sets both: an
    // unreadable one clears the time and raises the flag, a readable one lowers the flag again.
    if (!read.given) return;
    value = read.time;
    unreadable = !read.time;
    if (unreadable)
      unparsed +=
          std::string(unparsed.empty() ? "" : ", ") + workingTimeName(key) + " \"" + read.written + "\"";
  };
  readTime(kSettingsStartTimeKey, startTime, startTimeUnreadable);
  readTime(kSettingsShutOffTimeKey, shutOffTime, shutOffTimeUnreadable);
  // When both times are unreadable, they share this one log line, joined by a comma.
  if (!unparsed.empty()) addLog("No night: not a time of day: " + unparsed + ".");
  // Equal times keep the day (its morning routine, its breaks); only the night is empty.
  if (startTime && shutOffTime && *startTime == *shutOffTime)
    addLog("No night: the start and shut-off times are equal.");
  // A start time saved since the night's screens stored their dates moves those dates with it.
  followStartTime();
}

}  // namespace app
