#pragma once
// A settings schema made safe for the validator (valijson). Left as it is, the validator would
// recurse without end on a `$ref` cycle, and it runs std::regex on the document's texts, which
// backtracks without bound and recurses once a character (a long text overflows the stack).
// So the schema is checked first, and every regular expression in it is decided beforehand by
// RE2 (linear in the text, no recursion on it) for the texts of the one document validated.
//
// Promises:
//  - prepareSchema() never throws. `problem` is empty for a usable schema, else says why it is
//    not: a `$ref` that is no text, is no pointer into the schema itself ("#" or "#/..."), or
//    points at nothing or into a `patternProperties`; a `$ref` cycle (a subschema that reaches
//    itself through references, however it descends); subschemas reached along more than
//    kMaxSchemaPaths ways, or lying more than kMaxSchemaDepth subschemas deep counting
//    references; a `pattern` or `patternProperties` name that RE2 cannot take.
//  - A usable schema comes back as the same schema for `document`: no `pattern`, no
//    `patternProperties`, no "date", "time" or "date-time" `format` in any subschema, each
//    replaced by what it decides for the texts and member names that `document` holds, so the
//    validator's answer for `document` is the one the original schema gives (and says nothing
//    about any other document). A decided `pattern` refuses through a "not", a decided format
//    through an "if" whose "then" is false; the texts each refuses are kept with the validator's
//    own message for them, so its error can be told as the keyword's.
//  - A subschema's walk, its references and the texts of the document are read without
//    recursion, whatever their depth.
#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace app {

inline constexpr std::size_t kMaxSchemaPaths = 10000;
inline constexpr std::size_t kMaxSchemaDepth = 512;

struct PreparedSchema {
  std::optional<nlohmann::json> schema;
  std::string problem;
  // A refused text: the message of the first keyword of its kind that refused it.
  std::map<std::string, std::string> patternRefusals;
  std::map<std::string, std::string> formatRefusals;
};

PreparedSchema prepareSchema(const nlohmann::json& schema, const nlohmann::json& document);

// What the formats "date", "time" and "date-time" accept (RFC 3339 forms, as the validator
// checks them).
bool matchesDateFormat(const std::string& format, const std::string& text);

}  // namespace app
