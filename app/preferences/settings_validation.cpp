// The validator reports a schema it cannot take by throwing; without this it would abort.
#define VALIJSON_USE_EXCEPTIONS 1
#include "app/preferences/settings_validation.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string_view>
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

std::string SettingsError::member() const {
  std::string text;
  for (const nlohmann::json& step : path) {
    if (step.is_number()) {
      text += "[" + step.dump() + "]";
      continue;
    }
    const std::string name = step.get<std::string>();
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '$';
    });
    if (plain) {
      text += (text.empty() ? "" : ".") + name;
    } else {
      text += "[" + nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "]";
    }
  }
  return text;
}

std::string SettingsCheck::errorListText() const {
  std::string text;
  for (const SettingsError& e : errors) {
    if (!text.empty()) text += '\n';
    const std::string member = e.member();
    text += member.empty() ? e.message : member + ": " + e.message;
  }
  return text;
}

namespace {

using nlohmann::json;

constexpr const char* kNotMessage =
    "Target should not validate against schema specified in 'not' constraint.";
constexpr const char* kConditionalMessage =
    "Failed to validate against a conditional schema set by if-then-else constraints.";
constexpr std::string_view kRequiredMessage = "Missing required property '";

// Reports that only say a part of the value failed: each stands over the part's own errors.
constexpr std::string_view kSummaries[] = {
    "Failed to validate against schema associated with property name '",
    "Failed to validate against schema associated with pattern '",
    "Failed to validate against additional properties schema",
    "Failed to validate item #",
    "Failed to validate against child schema #",
};

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

bool isSummary(const std::string& message) {
  return std::any_of(std::begin(kSummaries), std::end(kSummaries),
                     [&](std::string_view p) { return startsWith(message, p); });
}

// The validator writes bounds with six decimals ("at least 1.000000"): written as the schema has them.
std::string tidyNumber(std::string message) {
  for (std::string_view prefix :
       {"Expected number greater than or equal to ", "Expected number greater than ",
        "Expected number less than or equal to ", "Expected number less than "}) {
    if (!startsWith(message, prefix)) continue;
    std::string number = message.substr(prefix.size());
    if (number.find('.') == std::string::npos ||
        number.find_first_not_of("-0123456789.") != std::string::npos)
      return message;
    while (number.back() == '0') number.pop_back();
    if (number.back() == '.') number.pop_back();
    return std::string(prefix) + number;
  }
  return message;
}

// Where an error lies in the document ("<root> [morningHabits] [0]" as ["morningHabits", 0]),
// and the value there; none when the context does not lead through the document.
struct Place {
  json path = json::array();
  const json* value = nullptr;
};

Place placeOf(const json& document, const std::vector<std::string>& context) {
  Place place;
  const json* v = &document;
  for (std::size_t i = 1; i < context.size(); ++i) {
    const std::string& part = context[i];
    if (part.size() < 2 || part.front() != '[' || part.back() != ']') return place;
    const std::string key = part.substr(1, part.size() - 2);
    if (v->is_object()) {
      auto it = v->find(key);
      if (it == v->end()) return place;
      v = &*it;
      place.path.push_back(key);
    } else if (v->is_array()) {
      std::optional<int64_t> n = decimalInteger(key);
      if (!n || *n < 0 || static_cast<std::size_t>(*n) >= v->size()) return place;
      v = &(*v)[static_cast<std::size_t>(*n)];
      place.path.push_back(*n);
    } else {
      return place;
    }
  }
  place.value = v;
  return place;
}

// A place as a key whose prefixes are the places above it: "/morningHabits/0/".
std::string pointerKey(const json& path) {
  std::string key = "/";
  for (const json& step : path) {
    const std::string token = step.is_string() ? step.get<std::string>() : step.dump();
    key += replacingOccurrences(replacingOccurrences(token, "~", "~0"), "/", "~1") + "/";
  }
  return key;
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
    std::vector<SettingsError> all;
    valijson::ValidationResults::Error error;
    while (results.popError(error)) {
      std::string context;
      for (const std::string& part : error.context) context += (context.empty() ? "" : " ") + part;
      Place place = placeOf(document, error.context);
      std::string message = tidyNumber(error.description);
      // A decided keyword refuses through "not" or an "if": told as the keyword's own refusal.
      const std::map<std::string, std::string>* refusals = message == kNotMessage ? &prepared.notRefusals
                                                           : message == kConditionalMessage
                                                               ? &prepared.conditionalRefusals
                                                               : nullptr;
      if (refusals && place.value) {
        auto refusal = refusals->find(place.value->dump(-1, ' ', false, json::error_handler_t::replace));
        if (refusal != refusals->end()) message = refusal->second;
      }
      // A missing member is the member's own error, so it stands beside the member.
      if (startsWith(message, kRequiredMessage) && message.size() > kRequiredMessage.size() + 2)
        place.path.push_back(
            message.substr(kRequiredMessage.size(), message.size() - kRequiredMessage.size() - 2));
      all.push_back(SettingsError{std::move(context), std::move(place.path), std::move(message)});
    }
    // A report that a part failed stands over that part's own errors: told only when there are none.
    std::vector<std::string> told;  // where the other errors lie, each as "/a/0/"
    for (const SettingsError& e : all)
      if (!isSummary(e.message)) told.push_back(pointerKey(e.path));
    std::sort(told.begin(), told.end());
    for (SettingsError& e : all) {
      if (isSummary(e.message)) {
        const std::string key = pointerKey(e.path);
        auto below = std::lower_bound(told.begin(), told.end(), key);
        if (below != told.end() && startsWith(*below, key)) continue;
      }
      check.errors.push_back(std::move(e));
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
// morning routine or its night: it is refused here, said first, in place of what the schema said of
// that member.
SettingsCheck withWorkingTimes(SettingsCheck check, const nlohmann::json& document) {
  if (check.outcome == SettingsCheck::Outcome::failed) return check;
  std::vector<SettingsError> unreadable;
  for (UnreadableWorkingTime& time : unreadableWorkingTimes(document))
    unreadable.push_back(SettingsError{std::string("<root> [") + time.key + "]",
                                       nlohmann::json::array({time.key}), std::move(time.message)});
  if (unreadable.empty()) return check;
  check.outcome = SettingsCheck::Outcome::notValid;
  std::erase_if(check.errors, [&](const SettingsError& e) {
    return std::any_of(unreadable.begin(), unreadable.end(),
                       [&](const SettingsError& time) { return time.path == e.path; });
  });
  check.errors.insert(check.errors.begin(), unreadable.begin(), unreadable.end());
  return check;
}

}  // namespace

SettingsCheck validateSettingsForSave(const nlohmann::json& document,
                                      const std::optional<nlohmann::json>& downloaded) {
  std::string setAside;
  if (downloaded) {
    SettingsCheck check = validateSettings(document, *downloaded);
    check.schemaSource = SettingsCheck::SchemaSource::downloaded;
    if (check.outcome != SettingsCheck::Outcome::failed) return withWorkingTimes(std::move(check), document);
    // A schema the program cannot use must not stand between a person and every save.
    setAside = check.failure;
  }
  std::optional<nlohmann::json> bundled = bundledSettingsSchema();
  SettingsCheck check;
  if (bundled) {
    check = validateSettings(document, *bundled);
  } else {
    check.failure = "The bundle holds no usable settings schema.";
  }
  check.schemaSource = SettingsCheck::SchemaSource::bundled;
  check.siteSchemaSetAside = std::move(setAside);
  return withWorkingTimes(std::move(check), document);
}

}  // namespace app
