#include "app/shared/url_matching.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "app/shared/text_utils.h"
#include "platform/os/host.h"
#include "platform/os/url.h"

namespace app {

namespace {

// Above every Unicode code point: a byte that does not decode stands for itself alone.
constexpr char32_t kInvalidByteBase = 0x110000;

std::vector<char32_t> codePoints(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    // Lead bytes outside these three ranges keep length 0 and end as invalid; C0 and C1, for
    // instance, could begin only overlong forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
      cp = b0 & 0x1F;
      minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      cp = b0 & 0x0F;
      minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      cp = b0 & 0x07;
      minimum = 0x10000;
    }
    bool ok = length != 0 && i + length <= s.size();
    for (size_t k = 1; ok && k < length; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) {
        ok = false;
      } else {
        cp = (cp << 6) | (b & 0x3F);
      }
    }
    // The minimum refuses overlong forms: E0 80 AF decodes to 0x2F, below 0x800. Surrogates are
    // refused as well, so one character has just one accepted spelling.
    ok = ok && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (ok) {
      out.push_back(cp);
      i += length;
    } else {
      out.push_back(kInvalidByteBase + b0);
      ++i;
    }
  }
  return out;
}

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// What RFC 3986 lets stand as it is beyond the authority (a '%' only as an escape, '#' once).
bool isUriCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("-._~!$&'()*+,;=:@/?").find(c) != std::string_view::npos;
}

void print(std::string_view line) {
  // Lets the matching run where no host has been installed; the line is then dropped.
  if (os::Host::isInstalled()) os::Host::current().console().print(line);
}

}  // namespace

std::optional<os::Url> parseBrowserAddress(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  size_t rest = colon + 1;
  if (url.substr(rest, 2) == "//") rest = std::min(url.find_first_of("/?#\\", rest + 2), url.size());
  std::string text(url.substr(0, rest));
  text.reserve(url.size());
  bool inFragment = false;
  for (size_t i = rest; i < url.size(); ++i) {
    const char c = url[i];
    // A "%" passes only with two hex digits after it, so existing escapes are not encoded twice,
    // while the one ending "100%" is encoded.
    const bool escape = c == '%' && i + 2 < url.size() && isHexDigit(url[i + 1]) && isHexDigit(url[i + 2]);
    if (escape || (c == '#' && !inFragment) || isUriCharacter(c)) {
      inFragment = inFragment || c == '#';
      text += c;
      continue;
    }
    text += os::percentEncode(std::string_view(&url[i], 1), os::UrlCharacterSet::Unreserved);
  }
  return os::Url::parse(text);
}

std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string getDomainFromUrl(std::string_view url) {
  std::string host;
  if (std::optional<os::Url> parsed = parseBrowserAddress(url)) host = parsed->host;
  print(host);
  host = asciiLowercased(host);
  if (host.find("www.") != std::string::npos) host = replacingOccurrences(host, "www.", "");
  print("****");
  return host;
}

bool wildcard(std::string_view textUtf8, std::string_view patternUtf8) {
  const std::vector<char32_t> text = codePoints(textUtf8);
  const std::vector<char32_t> pattern = codePoints(patternUtf8);
  // Greedy with one back-track point: the last '*' seen moves on by one character at a time, so
  // the work stays at most text x pattern.
  size_t t = 0, p = 0;
  size_t starP = SIZE_MAX, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == U'*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (starP != SIZE_MAX) {
      // Lets the last "*" take one more character and retries from there. For "abcbd" against
      // "*bd", the "b" at index 1 matches, "c" fails against "d", and the star grows until "bd" at
      // index 3 fits. Earlier stars need no second try, since the latest can absorb whatever they
      // would have.
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

bool urlValidation::isUrlValid(std::string_view urlToCheck, std::string_view allowUrl,
                               std::string_view domain) const {
  std::string entry(allowUrl);
  if (asciiLowercased(entry).find("http") != std::string::npos) entry = getDomainFromUrl(entry);
  // Tested before the entry is lower-cased, because paths are compared with their case.
  if (entry.find("file://") != std::string::npos) {
    if (urlToCheck.find("://") == std::string_view::npos) return false;
    return wildcard(urlToCheck, entry);
  }
  const std::string host = asciiLowercased(domain);
  entry = asciiLowercased(entry);
  if (entry.find('*') != std::string::npos) return wildcard(host, entry);
  return wildcard(host, "*" + entry + "*");
}

}  // namespace app
