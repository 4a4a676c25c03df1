// The settings document reader: the stored document as the program reads it at start-up, then
// the editor's store-back with nothing edited, which must read back to the same settings.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/shared/settings_reader.h"
#include "app/shared/state.h"
#include "tests/fuzz/fuzz_host.h"

namespace {

struct Settings {
  std::vector<app::habit> morning, evening;
  std::vector<app::breakActivity> breaks;
  int64_t breakAfterMinutes = 0;
  std::optional<app::Time> start, shutOff;
  bool operator==(const Settings&) const = default;
};

Settings readSettings() {
  fuzz::freshHost();
  app::readSettingsJsonDictionary();
  return {app::arrAllMorningHabits, app::arrAllEveningHabits, app::arrAllbreakActivities,
          app::breakAfterMinutes,   app::startTime,           app::shutOffTime};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sim::SimHost& host = fuzz::freshHost();
  host.defaults().set(app::kUserdefaultsSelectedJson, os::Value::string(std::string(fuzz::text(data, size))));
  const Settings first = readSettings();
  if (app::editStoredSettings([](nlohmann::json&) {}) == app::SettingsEdit::stored) {
    fuzz::require(readSettings() == first, "an unedited store-back reads back to the same settings");
  }
  return 0;
}
