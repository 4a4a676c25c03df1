// The settings check: a schema (the first line) and a document (the rest) as a save holds them.
// Whatever the two are, the check ends, with an outcome: no stack overflow, no run-away pattern,
// no endless reference. A schema without patterns, date formats, multipleOf or integer types is
// handed on unchanged.
#include "app/preferences/settings_schema.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "app/preferences/settings_validation.h"
#include "app/shared/text_utils.h"
#include "tests/fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const size_t cut = input.find('\n');
  if (cut == std::string_view::npos) return 0;
  std::string error;
  std::optional<nlohmann::json> schema = app::parseJson(input.substr(0, cut), error);
  std::optional<nlohmann::json> document = app::parseJson(input.substr(cut + 1), error);
  if (!schema || !document) return 0;
  const app::SettingsCheck check = app::validateSettings(*document, *schema);
  fuzz::require(check.outcome != app::SettingsCheck::Outcome::failed || !check.failure.empty(),
                "a check that fails says why");
  const std::string text = schema->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text.find("\"pattern") == std::string::npos && text.find("\"format\"") == std::string::npos &&
      text.find("\"multipleOf\"") == std::string::npos && text.find("\"integer\"") == std::string::npos) {
    const app::PreparedSchema prepared = app::prepareSchema(*schema, *document);
    fuzz::require(!prepared.schema || *prepared.schema == *schema,
                  "nothing to decide leaves the schema as it is");
  }
  return 0;
}
