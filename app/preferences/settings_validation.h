#pragma once
// The settings document's checks before it is stored: the text editor's text read as a document,
// and a document held against the settings schema (JSON Schema, draft 7, through valijson, made
// safe for it by settings_schema.h).
//
// Promises:
//  - straightenedQuotes() replaces every U+201D and then every U+201C with U+0022.
//  - readEditorText() parses the text as it stands: a text that does not parse gives the parser's
//    description, a root that is not an object gives kNotAnObjectText; only an object is a
//    document.
//  - validateSettings() never throws, aborts, overflows the stack or runs without bound: a schema
//    the validator cannot take (a `$ref` cycle that takes nothing of the document, an unknown
//    reference, a pattern RE2 cannot take, a malformed keyword) is `failed` with its
//    description; otherwise the result is `valid`, or `notValid` with every error in the
//    validator's order, each with its place in the document (`path`: member names and indexes;
//    a missing member's error lies at the member) and its message (bounds written as the schema
//    writes them). A report that only says a part failed is left out when that part's own errors
//    are there. Patterns are RE2's (ECMAScript's less back-references and look-arounds).
//  - validateSettingsForSave() validates against the downloaded schema when there is one and it
//    can be used; else against the bundle's copy ("settings-schema.json"), and a downloaded one
//    set aside is named in `siteSchemaSetAside` with the reason. A bundle without a usable copy
//    is `failed`. A start or shut-off time the program cannot read (unreadableWorkingTimes) makes
//    any other outcome `notValid`, its error first, at its member. Safe on any thread.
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
  std::string context;                            // the validator's, e.g. "<root> [morningHabits] [0]"
  nlohmann::json path = nlohmann::json::array();  // e.g. ["morningHabits", 0]
  std::string message;

  // The member as a person reads it: "morningHabits[0].name", ["odd key"]; "" for the whole.
  std::string member() const;
};

struct SettingsCheck {
  enum class Outcome { valid, notValid, failed };
  enum class SchemaSource { given, downloaded, bundled };
  Outcome outcome = Outcome::failed;
  SchemaSource schemaSource = SchemaSource::given;
  std::vector<SettingsError> errors;
  std::string failure;
  // Why the downloaded schema was not used, when it was not.
  std::string siteSchemaSetAside;

  // One line per error, "member: message".
  std::string errorListText() const;
};
SettingsCheck validateSettings(const nlohmann::json& document, const nlohmann::json& schema);
SettingsCheck validateSettingsForSave(const nlohmann::json& document,
                                      const std::optional<nlohmann::json>& downloaded);
// The bundle's copy of the schema, when it is there and a JSON object.
std::optional<nlohmann::json> bundledSettingsSchema();

}  // namespace app
