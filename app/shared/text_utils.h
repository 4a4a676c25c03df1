#pragma once
// Small text helpers shared by the program's modules.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// Every non-overlapping occurrence of `token`, left to right, replaced; the inserted text is not
// searched again. Exact and case-sensitive.
std::string replacingOccurrences(std::string_view text, std::string_view token, std::string_view with);

// The value of an optional sign followed by one or more decimal digits and nothing else; nullopt
// for any other text and on overflow.
std::optional<int64_t> decimalInteger(std::string_view text);

// Whether the two texts are equal under Unicode's default case folding ("TEAMS" and "Teams").
bool equalIgnoringCase(std::string_view a, std::string_view b);

// Whether the two texts are equal once both are lower-cased (Unicode, root locale) and brought
// to canonical composed form, so canonically equivalent texts are equal.
bool equalLowerCased(std::string_view a, std::string_view b);
// The text in lower case by Unicode's default (locale-independent) mapping.
std::string lowercased(std::string_view text);

// The parsed JSON value, or nullopt with the parser's description in `error`; a text nested deeper
// than os::kMaxNestingDepth is refused unparsed, as os::kTooDeepText.
std::optional<nlohmann::json> parseJson(std::string_view text, std::string& error);

}  // namespace app
