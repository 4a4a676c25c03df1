#pragma once
// URLs as the program uses them: strict parsing (no repair), file URLs, percent-encoding.
#include <optional>
#include <string>
#include <string_view>

namespace os {

struct Url {
  std::string scheme;       // lower-cased
  std::string user;         // userinfo, as written
  std::string host;         // as written (no lower-casing); an IP literal without its brackets
  std::optional<int> port;  // none when absent or empty ("http://h:/")
  std::string path;         // as written, percent-escapes kept
  std::optional<std::string> query;
  std::optional<std::string> fragment;
  std::string absoluteString;  // the text parsed

  // nullopt for text that does not form a URL: empty, no scheme, characters outside RFC 3986
  // (a blank, a non-ASCII byte, '<', '"', ...), a malformed percent escape or port.
  static std::optional<Url> parse(std::string_view text);
  // "file://" + the percent-encoded absolute path.
  static Url fileUrl(std::string_view absolutePath);
};

// Unreserved: only A-Z a-z 0-9 - . _ ~ (one query value that can add no keys of its own).
enum class UrlCharacterSet { HostAllowed, QueryAllowed, PathAllowed, FragmentAllowed, Unreserved };
// Percent-encodes every byte outside the set (UTF-8 bytes of non-ASCII characters included).
std::string percentEncode(std::string_view text, UrlCharacterSet allowed);
// nullopt for a malformed escape or a result that is not UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace os
