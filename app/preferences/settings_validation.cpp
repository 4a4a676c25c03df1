// The validator reports a schema it cannot take by throwing; without this it would abort.
#define VALIJSON_USE_EXCEPTIONS 1
#include "app/preferences/settings_validation.h"

#include <exception>
#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

#include "app/shared/text_utils.h"

namespace app {

std::string straightenedQuotes(std::string text) {
  text = replacingOccurrences(text, "\xE2\x80\x9D", "\"");
  return replacingOccurrences(text, "\xE2\x80\x9C", "\"");
}

EditorText readEditorText(const std::string& text) {
  EditorText out;
  std::optional<nlohmann::json> parsed = parseJson(text, out.error);
  if (!parsed) return out;
  if (!parsed->is_object()) {
    out.error = kNotAnObjectText;
    return out;
  }
  out.document = std::move(parsed);
  return out;
}

std::string SettingsCheck::errorListText() const {
  std::string text;
  for (const SettingsError& e : errors) {
    if (!text.empty()) text += '\n';
    text += e.context + ": " + e.message;
  }
  return text;
}

SettingsCheck validateSettings(const nlohmann::json& document, const nlohmann::json& schema) {
  SettingsCheck check;
  try {
    valijson::Schema parsedSchema;
    valijson::SchemaParser parser;
    valijson::adapters::NlohmannJsonAdapter schemaAdapter(schema);
    parser.populateSchema(schemaAdapter, parsedSchema);
    valijson::Validator validator;
    valijson::ValidationResults results;
    valijson::adapters::NlohmannJsonAdapter target(document);
    if (validator.validate(parsedSchema, target, &results)) {
      check.outcome = SettingsCheck::Outcome::valid;
      return check;
    }
    check.outcome = SettingsCheck::Outcome::notValid;
    valijson::ValidationResults::Error error;
    while (results.popError(error)) {
      std::string context;
      for (const std::string& part : error.context) context += (context.empty() ? "" : " ") + part;
      check.errors.push_back(SettingsError{context, error.description});
    }
  } catch (const std::exception& e) {
    check = SettingsCheck{};
    check.failure = e.what();
  }
  return check;
}

}  // namespace app
