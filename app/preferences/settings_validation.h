#pragma once
// The settings document's checks before it is stored: the text editor's text read as a document,
// and a document held against the settings schema (JSON Schema, draft 7, through valijson).
//
// Promises:
//  - straightenedQuotes() replaces every U+201D and then every U+201C with U+0022.
//  - readEditorText() parses the text as it stands: a text that does not parse gives the parser's
//    description, a root that is not an object gives kNotAnObjectText; only an object is a
//    document.
//  - validateSettings() never throws and never aborts: a schema the validator cannot take (an
//    unknown reference, a malformed keyword) is `failed` with its description; otherwise the
//    result is `valid`, or `notValid` with every error (its place in the document, its message)
//    in the validator's order.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace app {

inline constexpr const char* kNotAnObjectText = "The settings must be a JSON object.";

std::string straightenedQuotes(std::string text);

struct EditorText {
  std::optional<nlohmann::json> document;  // an object, or none
  std::string error;                       // why there is none
};
EditorText readEditorText(const std::string& text);

struct SettingsError {
  std::string context;  // e.g. "<root> [morningHabits] [0]"
  std::string message;
};

struct SettingsCheck {
  enum class Outcome { valid, notValid, failed };
  Outcome outcome = Outcome::failed;
  std::vector<SettingsError> errors;
  std::string failure;

  // One line per error, "context: message".
  std::string errorListText() const;
};
SettingsCheck validateSettings(const nlohmann::json& document, const nlohmann::json& schema);

}  // namespace app
