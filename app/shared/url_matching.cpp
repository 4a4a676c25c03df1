#include "app/shared/url_matching.h"
#include "app/shared/text_utils.h"

#include <cstdint>
#include <vector>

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

void print(std::string_view line) {
  if (os::Host::isInstalled()) os::Host::current().console().print(line);
}

}  // namespace

std::string getDomainFromUrl(std::string_view url) {
  std::string host;
  if (std::optional<os::Url> parsed = os::Url::parse(url)) host = parsed->host;
  print(host);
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
  if (entry.find("http") != std::string::npos) entry = getDomainFromUrl(entry);
  if (entry.find("file://") != std::string::npos) {
    if (urlToCheck.find("://") == std::string_view::npos) return false;
    return wildcard(urlToCheck, entry);
  }
  if (entry.find('*') != std::string::npos) return wildcard(domain, entry);
  return wildcard(domain, "*" + entry + "*");
}

}  // namespace app
