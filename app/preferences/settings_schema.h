#pragma once
// A settings schema made safe for the validator (valijson). Left as it is, the validator would
// recurse without end on a `$ref` cycle, and it runs std::regex on the document's texts, which
// backtracks without bound and recurses once a character (a long text overflows the stack).
// So the schema is checked first, and every regular expression in it is decided beforehand by
// RE2 (linear in the text, no recursion on it) for the texts of the one document validated.
//
// Promises (prepareSchema() never throws; `problem` is empty for a usable schema, else says why
// it is not):
//  - References: a `$ref` that is no text, is no pointer into the schema itself ("#" or "#/..."),
//    or points at nothing or into a `patternProperties` makes the schema unusable.
//  - Cycles: so does a `$ref` cycle that takes nothing of the document (a subschema that reaches
//    itself through references, allOf, anyOf, oneOf, not, if/then/else or dependencies alone,
//    named or not). Recursion through what takes a part of the value (properties,
//    patternProperties, additionalProperties, items, additionalItems, contains, propertyNames) is
//    followed: it ends with the document.
//  - Patterns: so does a `pattern` or `patternProperties` name that RE2 cannot take.
//  - Cost, for `document`: so does a subschema applied to one value along more than
//    kMaxSchemaPaths ways, more than kMaxSchemaDepth subschemas deep counting references and the
//    document's levels, or more than kMaxValidationSteps subschemas applied in all.
//  - Deciding: a usable schema comes back as the same schema for `document`: no `pattern`, no
//    `patternProperties`, no "date", "time" or "date-time" `format`, no `multipleOf` in any
//    subschema, each replaced by what it decides for the texts, member names and numbers that
//    `document` holds, so the validator's answer for `document` is the one the original schema
//    gives in draft 7 (and says nothing about any other document).
//  - Numbers: a `multipleOf` is decided on the numbers' decimal forms (19.99 is a multiple of
//    0.01); when `document` holds a whole number written with a point (2.0), a `type` that names
//    "integer" and not "number" names "number" and refuses the numbers with a fraction.
//  - Refusals: a decided `pattern` or `multipleOf` refuses through a "not", a decided format or
//    integer through an "if" whose "then" is false; the values each refuses are kept (by their
//    JSON text) with the validator's own message for them, so its error can be told as the
//    keyword's.
//  - Depth: a subschema's walk, its references, the document's texts and the subschemas each of
//    its values takes are read without recursion, whatever their depth.
#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace app {

inline constexpr std::size_t kMaxSchemaPaths = 10000;
inline constexpr std::size_t kMaxSchemaDepth = 512;
inline constexpr std::size_t kMaxValidationSteps = 4000000;

struct PreparedSchema {
  std::optional<nlohmann::json> schema;
  std::string problem;
  // A refused value's JSON text: the message of the first keyword of its kind that refused it.
  std::map<std::string, std::string> notRefusals;
  std::map<std::string, std::string> conditionalRefusals;
};

PreparedSchema prepareSchema(const nlohmann::json& schema, const nlohmann::json& document);

// What the formats "date", "time" and "date-time" accept (RFC 3339 forms, as the validator
// checks them).
bool matchesDateFormat(const std::string& format, const std::string& text);

}  // namespace app
