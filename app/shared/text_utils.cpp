/*
 * Stateless text primitives: literal replacement, strict integer reading, JSON parsing that
 * reports failure by return value, and case-insensitive work through ICU. The ICU functions decode
 * UTF-8 into UTF-16 strings first, and lower-casing uses the root locale, so results don't shift
 * with the user's language.
 */
#include "app/shared/text_utils.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <charconv>

#include "platform/os/value.h"

namespace app {

std::string replacingOccurrences(std::string_view text, std::string_view token, std::string_view with) {
  // An empty token would be found at `from` each time without moving it on, so the loop below
  // would never end.
  if (token.empty()) return std::string(text);
  std::string out;
  size_t from = 0;
  while (true) {
    size_t at = text.find(token, from);
    if (at == std::string_view::npos) break;
    out.append(text.substr(from, at - from));
    out.append(with);
    from = at + token.size();
  }
  out.append(text.substr(from));
  return out;
}

std::optional<int64_t> decimalInteger(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // from_chars takes a leading '-' but not '+'.
  std::string_view number = text.front() == '+' ? digits : text;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // The digits were checked above, so what fails here is overflow: "9223372036854775808", one past
  // the int64_t maximum, gives nullopt.
  if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

std::optional<nlohmann::json> parseJson(std::string_view text, std::string& error) {
  if (!os::jsonNestingWithinLimit(text)) {
    error = os::kTooDeepText;
    return std::nullopt;
  }
  // Turns the library's own exceptions into a return value; others, such as a failed allocation,
  // still reach the caller.
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    error = e.what();
    return std::nullopt;
  }
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  auto unicode = [](std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  };
  return unicode(a).caseCompare(unicode(b), U_FOLD_CASE_DEFAULT) == 0;
}

bool equalLowerCased(std::string_view a, std::string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  auto form = [&](std::string_view s) {
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    text.toLower(icu::Locale::getRoot());
    // `status` may already hold a failure from getNFCInstance, and then `nfc` must not be used.
    // The final comparison sees the same status and falls back to comparing the raw bytes.
    if (U_FAILURE(status)) return text;
    return nfc->normalize(text, status);
  };
  icu::UnicodeString left = form(a);
  icu::UnicodeString right = form(b);
  return U_SUCCESS(status) ? left == right : a == b;
}

std::string lowercased(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace app
