/*
 * Splits text into the parts of a Url, and converts bytes to percent-escapes and back, refusing
 * malformed input. Url::parse() takes the scheme from the front, then cuts off the fragment, the
 * query and the authority in that order; what remains is the path. Each part is checked against
 * the characters it may hold, and escapes stay undecoded in the result. Url::fileUrl() goes the
 * other way, building the text from an encoded path without parsing it.
 */
#include "platform/os/url.h"

#include <cctype>

#include "platform/os/files.h"

namespace os {

namespace {

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) {
  return c != '\0' && std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}
// Callers test isHex() first; another character would give a meaningless number.
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return c - 'a' + 10;
}

// Every character is unreserved, a sub-delimiter, one of `extra`, or a well-formed %HH escape.
bool validComponent(std::string_view s, std::string_view extra) {
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      // Both digits must exist: in "%4" i + 2 equals the size, so it is refused before anything is
      // read past the end.
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
      i += 2;
      continue;
    }
    if (isUnreserved(c) || isSubDelim(c) || extra.find(c) != std::string_view::npos) continue;
    return false;
  }
  return true;
}

bool validIpv4(std::string_view s) {
  int parts = 0;
  size_t i = 0;
  while (true) {
    size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    size_t len = i - start;
    // At most three digits keeps v at 999 or below, so the sum cannot overflow. A trailing dot
    // also ends here, with a length of 0.
    if (len == 0 || len > 3) return false;
    if (len > 1 && s[start] == '0') return false;
    int v = 0;
    for (size_t k = start; k < i; ++k) v = v * 10 + (s[k] - '0');
    if (v > 255) return false;
    ++parts;
    if (i == s.size()) break;
    if (s[i] != '.' || parts == 4) return false;
    ++i;
  }
  return parts == 4;
}

bool validIpv6(std::string_view s) {
  // Groups of 1-4 hex digits separated by ':', at most one "::", optionally ending in an IPv4
  // address worth two groups.
  int groups = 0;
  bool elided = false;
  size_t i = 0;
  // A leading "::" is consumed here because the loop expects each turn to start with a group.
  if (s.substr(0, 2) == "::") {
    elided = true;
    i = 2;
    if (i == s.size()) return true;
  } else if (!s.empty() && s[0] == ':') {
    return false;
  }
  while (i < s.size()) {
    // The scan takes up to five digits, so that a group that is too long shows up in the length
    // test.
    size_t start = i;
    while (i < s.size() && isHex(s[i]) && i - start < 5) ++i;
    if (i < s.size() && s[i] == '.') {
      if (!validIpv4(s.substr(start))) return false;
      groups += 2;
      i = s.size();
      break;
    }
    size_t len = i - start;
    if (len == 0 || len > 4) return false;
    ++groups;
    if (i == s.size()) break;
    if (s[i] != ':') return false;
    ++i;
    if (i < s.size() && s[i] == ':') {
      if (elided) return false;
      elided = true;
      ++i;
      if (i == s.size()) break;
    } else if (i == s.size()) {
      return false;  // a trailing single ':'
    }
  }
  // "::" stands for at least one group, so at most seven may be written beside it: "1::8" counts 2
  // and passes, "1:2:3:4::5:6:7:8" counts 8 and fails.
  return elided ? groups <= 7 : groups == 8;
}

bool validIpLiteral(std::string_view s) {
  if (!s.empty() && (s[0] == 'v' || s[0] == 'V')) {
    size_t dot = s.find('.');
    // At least one hex digit must stand between the 'v' and the dot, and something after it:
    // "v1.x" passes, "v.x" does not.
    if (dot == std::string_view::npos || dot < 2 || dot + 1 == s.size()) return false;
    for (size_t k = 1; k < dot; ++k)
      if (!isHex(s[k])) return false;
    for (char c : s.substr(dot + 1))
      if (!isUnreserved(c) && !isSubDelim(c) && c != ':') return false;
    return true;
  }
  return validIpv6(s);
}

// Fills `url` as it goes, so after false it may hold a user or port already; parse() then discards
// the whole Url.
bool parseAuthority(std::string_view a, Url& url) {
  // With the last '@' as the divider, an earlier one falls into the user part, where it is not
  // allowed: "a@b@h" is refused.
  size_t at = a.rfind('@');
  if (at != std::string_view::npos) {
    std::string_view user = a.substr(0, at);
    if (!validComponent(user, ":")) return false;
    url.user = std::string(user);
    a.remove_prefix(at + 1);
  }
  std::string_view host;
  std::string_view rest;
  // The colons inside brackets belong to the address, so a port is looked for only after the ']'.
  if (!a.empty() && a[0] == '[') {
    size_t close = a.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view literal = a.substr(1, close - 1);
    if (!validIpLiteral(literal)) return false;
    host = literal;
    rest = a.substr(close + 1);
  } else {
    size_t colon = a.find(':');
    host = a.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : a.substr(colon);
    if (!validComponent(host, "")) return false;
  }
  if (!rest.empty()) {
    if (rest[0] != ':') return false;
    std::string_view digits = rest.substr(1);
    if (!digits.empty()) {
      int port = 0;
      for (char c : digits) {
        if (!isDigit(c)) return false;
        port = port * 10 + (c - '0');
        // Testing after each digit keeps the number from overflowing, however many digits follow.
        if (port > 65535) return false;
      }
      url.port = port;
    }
  }
  url.host = std::string(host);
  return true;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  if (text.empty() || !isAlpha(text[0])) return std::nullopt;
  size_t colon = 0;
  while (colon < text.size() && text[colon] != ':') {
    char c = text[colon];
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    ++colon;
  }
  if (colon == text.size()) return std::nullopt;

  Url url;
  url.absoluteString = std::string(text);
  url.scheme.reserve(colon);
  for (char c : text.substr(0, colon))
    url.scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view rest = text.substr(colon + 1);

  // The fragment goes first because it may contain '?': "a:b#c?d" has the fragment "c?d" and no
  // query.
  size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    std::string_view fragment = rest.substr(hash + 1);
    if (!validComponent(fragment, ":@/?")) return std::nullopt;
    url.fragment = std::string(fragment);
    rest = rest.substr(0, hash);
  }
  size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    std::string_view query = rest.substr(question + 1);
    if (!validComponent(query, ":@/?")) return std::nullopt;
    url.query = std::string(query);
    rest = rest.substr(0, question);
  }
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    if (!parseAuthority(rest.substr(0, slash), url)) return std::nullopt;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  if (!validComponent(rest, ":@/")) return std::nullopt;
  url.path = std::string(rest);
  return url;
}

Url Url::fileUrl(std::string_view absolutePath) {
  Url url;
  url.scheme = "file";
  // '/' stays as the separator, while a literal '%' is escaped too: a file named "a%20b" becomes
  // "a%2520b".
  url.path = percentEncode(absolutePath, UrlCharacterSet::PathAllowed);
  url.absoluteString = "file://" + url.path;
  return url;
}

std::string percentEncode(std::string_view text, UrlCharacterSet allowed) {
  std::string_view extra;
  switch (allowed) {
    case UrlCharacterSet::HostAllowed:
      extra = ":[]";
      break;
    case UrlCharacterSet::QueryAllowed:
    case UrlCharacterSet::FragmentAllowed:
      extra = ":@/?";
      break;
    case UrlCharacterSet::PathAllowed:
      extra = ":@/";
      break;
    case UrlCharacterSet::Unreserved:
      break;
  }
  // Unreserved also escapes the sub-delimiters, so "a&b" becomes "a%26b" and cannot split a query.
  const bool subDelims = allowed != UrlCharacterSet::Unreserved;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (isUnreserved(c) || (subDelims && isSubDelim(c)) || extra.find(c) != std::string_view::npos) {
      out += c;
    } else {
      // char may be signed; without the cast a byte above 0x7F could give a negative index into
      // kHex.
      auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // '+' is copied as it is, not turned into a blank.
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
    out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
    i += 2;
  }
  // Checked on the whole result because one character may span several escapes: "%C3%A9" is valid,
  // "%C3" alone is not.
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

}  // namespace os
