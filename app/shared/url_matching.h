#pragma once
// Matching a browser address against one entry of a list of web addresses. No state; callable from
// any thread.
//
// Patterns: "*" stands for any run of characters (also none), "?" for exactly one, everything else
// for itself; the whole text must match. Characters are Unicode code points decoded from UTF-8
// (an invalid byte is a character of its own that only the same byte matches); case and
// diacritics count, nothing is normalised.
#include <string>
#include <string_view>

namespace app {

// The URL's host with every "www." removed; "" when the text is no URL or has no host. Prints the
// host and "****" on the console.
std::string getDomainFromUrl(std::string_view url);

bool wildcard(std::string_view text, std::string_view pattern);

struct urlValidation {
  // Whether `urlToCheck` (whose domain is `domain`, from getDomainFromUrl) matches the entry
  // `allowUrl`:
  //  - an entry containing "http" is first replaced by its own domain ("" when it has no host);
  //  - then a "file://" entry must match the whole URL, and the URL must contain "://";
  //  - an entry with "*" must match the whole domain;
  //  - any other entry must occur in the domain (so "" matches every domain).
  bool isUrlValid(std::string_view urlToCheck, std::string_view allowUrl, std::string_view domain) const;
};

}  // namespace app
