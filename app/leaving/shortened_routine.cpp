#include "app/leaving/shortened_routine.h"

#include <optional>

#include "app/shared/debug_log.h"
#include "app/shared/settings_reader.h"
#include "app/shared/state.h"
#include "app/shared/text_utils.h"
#include "platform/os/host.h"

namespace app {

namespace {

bool listOfObjects(const nlohmann::json& v) {
  if (!v.is_array()) return false;
  for (const auto& e : v)
    if (!e.is_object()) return false;
  return true;
}

// A whole number of seconds above the cap (an integral real such as 45.0 counts).
bool aboveCap(const nlohmann::json& v) {
  if (v.is_number_integer()) return v.get<int64_t>() > kShortenedHabitSeconds;
  if (!v.is_number_float()) return false;
  const double d = v.get<double>();
  return d == static_cast<double>(static_cast<int64_t>(d)) && d > static_cast<double>(kShortenedHabitSeconds);
}

// Caps the list's durations; with `cut`, keeps its first entries within the routine's budget.
bool shortenList(nlohmann::json& document, const char* key, bool cut) {
  auto it = document.find(key);
  if (it == document.end() || !listOfObjects(*it)) return false;
  for (auto& entry : *it) {
    auto duration = entry.find("durationSeconds");
    if (duration != entry.end() && aboveCap(*duration)) *duration = kShortenedHabitSeconds;
  }
  if (!cut) return false;
  const size_t keep = static_cast<size_t>(kShortenedRoutineSeconds / kShortenedHabitSeconds);
  if (it->size() <= keep) return false;
  it->erase(it->begin() + static_cast<std::ptrdiff_t>(keep), it->end());
  return true;
}

}  // namespace

bool shortenDocument(nlohmann::json& document) {
  if (!document.is_object()) return false;
  const bool morning = shortenList(document, kSettingsMorningHabitsKey, true);
  const bool evening = shortenList(document, kSettingsEveningHabitsKey, true);
  shortenList(document, kSettingsBreakActivitiesKey, false);
  return morning || evening;
}

ShortenedRoutine shortenStoredRoutine() {
  ShortenedRoutine result;
  std::optional<std::string> text = settingsDocumentText();
  std::optional<nlohmann::json> document;
  std::string parseError;
  if (text) document = parseJson(*text, parseError);
  if (!parseError.empty()) os::Host::current().console().print(parseError);
  if (!document || !document->is_object()) {
    result.error = "Your settings could not be read, so your habits stay as they were.";
  } else {
    result.anyHabitRemoved = shortenDocument(*document);
    try {
      const std::string pretty = document->dump(2);
      os::Host::current().defaults().set(kUserdefaultsSelectedJson, os::Value::string(pretty));
      result.stored = true;
    } catch (const nlohmann::json::exception& e) {
      os::Host::current().console().print(e.what());
      result.anyHabitRemoved = false;
      result.error = "Your shortened settings could not be stored, so your habits stay as they were.";
    }
  }
  if (!result.error.empty()) addLog("Shortened routine failed: " + result.error);
  readSettingsJsonDictionary();
  return result;
}

}  // namespace app
