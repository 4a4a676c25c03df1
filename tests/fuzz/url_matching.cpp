// The allowed-address matcher against a reference written from its contract. Input: the list
// entry, a line feed, the browser's address.
#include "app/shared/url_matching.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/files.h"
#include "tests/fuzz/fuzz_host.h"

namespace {

// One character: a code point, or a byte that is no part of a well-formed sequence (tagged
// above every code point, so it equals only the same byte).
using Character = uint32_t;
constexpr Character kLoneByte = 0x80000000u;

// Well-formed UTF-8 as the Unicode standard's table of byte ranges has it.
std::vector<Character> characters(std::string_view s) {
  struct Range {
    uint8_t lo, hi;
  };
  auto second = [](uint8_t lead) -> Range {
    if (lead == 0xE0) return {0xA0, 0xBF};
    if (lead == 0xED) return {0x80, 0x9F};
    if (lead == 0xF0) return {0x90, 0xBF};
    if (lead == 0xF4) return {0x80, 0x8F};
    return {0x80, 0xBF};
  };
  std::vector<Character> out;
  for (size_t i = 0; i < s.size();) {
    const auto lead = static_cast<uint8_t>(s[i]);
    const size_t length = lead < 0x80   ? 1
                          : lead < 0xC2 ? 0
                          : lead < 0xE0 ? 2
                          : lead < 0xF0 ? 3
                          : lead < 0xF5 ? 4
                                        : 0;
    bool wellFormed = length != 0 && s.size() - i >= length;
    for (size_t k = 1; wellFormed && k < length; ++k) {
      const auto b = static_cast<uint8_t>(s[i + k]);
      const Range r = k == 1 ? second(lead) : Range{0x80, 0xBF};
      wellFormed = b >= r.lo && b <= r.hi;
    }
    if (!wellFormed) {
      out.push_back(kLoneByte | lead);
      ++i;
      continue;
    }
    Character cp = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += length;
  }
  return out;
}

// matches[j]: the text so far matches the first j pattern characters.
bool referenceMatch(std::string_view textUtf8, std::string_view patternUtf8) {
  const std::vector<Character> text = characters(textUtf8), pattern = characters(patternUtf8);
  std::vector<bool> matches(pattern.size() + 1, false), next(pattern.size() + 1);
  matches[0] = true;
  for (size_t j = 1; j <= pattern.size(); ++j) matches[j] = matches[j - 1] && pattern[j - 1] == '*';
  for (Character c : text) {
    next[0] = false;
    for (size_t j = 1; j <= pattern.size(); ++j) {
      const Character p = pattern[j - 1];
      next[j] = p == '*' ? next[j - 1] || matches[j] : matches[j - 1] && (p == '?' || p == c);
    }
    matches.swap(next);
  }
  return matches[pattern.size()];
}

std::string lowerAscii(std::string_view s) {
  std::string out;
  for (char c : s) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
  return out;
}

// The entry rules of urlValidation::isUrlValid, in their order.
bool referenceIsUrlValid(std::string_view url, std::string entry, std::string_view domainAsGiven) {
  if (lowerAscii(entry).find("http") != std::string::npos) entry = app::getDomainFromUrl(entry);
  if (entry.find("file://") != std::string::npos) {
    return url.find("://") != std::string_view::npos && referenceMatch(url, entry);
  }
  // Host names compare without regard to ASCII case.
  entry = lowerAscii(entry);
  const std::string domain = lowerAscii(domainAsGiven);
  if (entry.find('*') != std::string::npos) return referenceMatch(domain, entry);
  // "Occurs in": for well-formed text without '?' that is a plain substring.
  if (entry.find('?') == std::string::npos && os::isValidUtf8(entry) && os::isValidUtf8(domain)) {
    fuzz::require(referenceMatch(domain, "*" + entry + "*") == (domain.find(entry) != std::string_view::npos),
                  "the reference finds an entry without wildcards where it occurs");
  }
  return referenceMatch(domain, "*" + entry + "*");
}

// The reference is quadratic; longer pairs are only run through the matcher.
constexpr size_t kMostReferenceWork = size_t{1} << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const size_t lineFeed = input.find('\n');
  const std::string_view entry = input.substr(0, lineFeed);
  const std::string_view url =
      lineFeed == std::string_view::npos ? std::string_view() : input.substr(lineFeed + 1);
  const bool checked = (entry.size() + 2) * (url.size() + 1) <= kMostReferenceWork;

  const bool matched = app::wildcard(url, entry);
  if (checked) fuzz::require(matched == referenceMatch(url, entry), "wildcard agrees with the reference");

  const std::string domain = app::getDomainFromUrl(url);
  fuzz::require(domain == lowerAscii(domain), "a domain is lower-cased");
  const bool valid = app::urlValidation{}.isUrlValid(url, entry, domain);
  if (checked) {
    fuzz::require(valid == referenceIsUrlValid(url, std::string(entry), domain),
                  "isUrlValid agrees with the reference");
  }
  return 0;
}
