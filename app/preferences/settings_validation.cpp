// The validator reports a schema it cannot take by throwing; without this it would abort.
#define VALIJSON_USE_EXCEPTIONS 1
#include "app/preferences/settings_validation.h"

#include <exception>
#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

#include "app/preferences/settings_schema.h"
#include "app/shared/interface_texts.h"
#include "app/shared/settings_reader.h"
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

namespace {

constexpr const char* kNotMessage =
    "Target should not validate against schema specified in 'not' constraint.";
constexpr const char* kConditionalMessage =
    "Failed to validate against a conditional schema set by if-then-else constraints.";

// The document's value at an error's place ("<root> [morningHabits] [0]"), when there is one.
const nlohmann::json* valueAt(const nlohmann::json& document, const std::vector<std::string>& context) {
  const nlohmann::json* v = &document;
  for (std::size_t i = 1; i < context.size(); ++i) {
    const std::string& part = context[i];
    if (part.size() < 2 || part.front() != '[' || part.back() != ']') return nullptr;
    const std::string key = part.substr(1, part.size() - 2);
    if (v->is_object()) {
      auto it = v->find(key);
      if (it == v->end()) return nullptr;
      v = &*it;
    } else if (v->is_array()) {
      std::optional<int64_t> n = decimalInteger(key);
      if (!n || *n < 0 || static_cast<std::size_t>(*n) >= v->size()) return nullptr;
      v = &(*v)[static_cast<std::size_t>(*n)];
    } else {
      return nullptr;
    }
  }
  return v;
}

}  // namespace

SettingsCheck validateSettings(const nlohmann::json& document, const nlohmann::json& schema) {
  SettingsCheck check;
  PreparedSchema prepared = prepareSchema(schema, document);
  if (!prepared.schema) {
    check.failure = "The settings schema cannot be used: " + prepared.problem;
    return check;
  }
  try {
    valijson::Schema parsedSchema;
    valijson::SchemaParser parser;
    valijson::adapters::NlohmannJsonAdapter schemaAdapter(*prepared.schema);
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
    bool refused = false;
    while (results.popError(error)) {
      std::string context;
      for (const std::string& part : error.context) context += (context.empty() ? "" : " ") + part;
      std::string message = error.description;
      // A decided pattern or format refuses through "not" in an added "allOf": told as the
      // keyword's own refusal, without the list's report that follows it.
      if (refused && context == check.errors.back().context &&
          message.rfind("Failed to validate against child schema #", 0) == 0) {
        refused = false;
        continue;
      }
      refused = false;
      const std::map<std::string, std::string>* refusals = message == kNotMessage ? &prepared.patternRefusals
                                                           : message == kConditionalMessage
                                                               ? &prepared.formatRefusals
                                                               : nullptr;
      const nlohmann::json* value = refusals ? valueAt(document, error.context) : nullptr;
      if (value && value->is_string()) {
        auto refusal = refusals->find(value->get<std::string>());
        if (refusal != refusals->end()) {
          message = refusal->second;
          refused = true;
        }
      }
      check.errors.push_back(SettingsError{context, message});
    }
  } catch (const std::exception& e) {
    check = SettingsCheck{};
    check.failure = e.what();
  }
  return check;
}

std::optional<nlohmann::json> bundledSettingsSchema() { return bundledJsonObject("settings-schema"); }

namespace {

// Whatever a schema lets through, a working time the program cannot read would cost the day its
// morning routine or its night: it is refused here, said first.
SettingsCheck withWorkingTimes(SettingsCheck check, const nlohmann::json& document) {
  if (check.outcome == SettingsCheck::Outcome::failed) return check;
  std::vector<SettingsError> unreadable;
  for (UnreadableWorkingTime& time : unreadableWorkingTimes(document))
    unreadable.push_back({std::string("<root> [") + time.key + "]", std::move(time.message)});
  if (unreadable.empty()) return check;
  check.outcome = SettingsCheck::Outcome::notValid;
  check.errors.insert(check.errors.begin(), unreadable.begin(), unreadable.end());
  return check;
}

}  // namespace

SettingsCheck validateSettingsForSave(const nlohmann::json& document,
                                      const std::optional<nlohmann::json>& downloaded) {
  if (downloaded) {
    SettingsCheck check = validateSettings(document, *downloaded);
    check.schemaSource = SettingsCheck::SchemaSource::downloaded;
    return withWorkingTimes(std::move(check), document);
  }
  std::optional<nlohmann::json> bundled = bundledSettingsSchema();
  SettingsCheck check;
  if (bundled) {
    check = validateSettings(document, *bundled);
  } else {
    check.failure = "The bundle holds no usable settings schema.";
  }
  check.schemaSource = SettingsCheck::SchemaSource::bundled;
  return withWorkingTimes(std::move(check), document);
}

}  // namespace app
