#pragma once
// Matching a browser address against one entry of a list of web addresses. No state; callable from
// any thread.
//
// Patterns: "*" stands for any run of characters (also none), "?" for exactly one, everything else
// for itself; the whole text must match. Characters are Unicode code points decoded from UTF-8
// (an invalid byte is a character of its own that only the same byte matches); case and
// diacritics count, nothing is normalised.
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/url.h"

namespace app {

// An address as a browser reports it. Browsers leave characters such as | [ ] ^ { } ` \ and a
// lone % as they are beyond the host, which a strict parse refuses: those (and any byte outside
// RFC 3986) are percent-encoded there first. The scheme and the authority are parsed as written.
std::optional<os::Url> parseBrowserAddress(std::string_view url);

// ASCII letters lower-cased, the rest as it is: host names compare that way (RFC 4343).
std::string asciiLowercased(std::string_view text);

// The address's host (parseBrowserAddress), lower-cased, with every "www." removed; "" when the
// text is no address or has no host. Prints the host as written and "****" on the console.
std::string getDomainFromUrl(std::string_view url);

bool wildcard(std::string_view text, std::string_view pattern);

struct urlValidation {
  // Whether `urlToCheck` (whose domain is `domain`, from getDomainFromUrl) matches the entry
  // `allowUrl`:
  //  - an entry containing "http" in any case is first replaced by its own domain ("" when it has
  //    no host);
  //  - then a "file://" entry must match the whole URL, case and all, and the URL must contain "://";
  //  - an entry with "*" must match the whole domain, ASCII letters in either case;
  //  - any other entry must occur in the domain, ASCII letters in either case (so "" matches every
  //    domain).
  bool isUrlValid(std::string_view urlToCheck, std::string_view allowUrl, std::string_view domain) const;
};

}  // namespace app
