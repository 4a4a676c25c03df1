/*
 * Pins down how an address is matched against an entry, in three steps that build on each other.
 * Wildcard matching of a plain text comes first, then the cutting of a domain out of an address,
 * then the match itself, which is handed the domain that the second step derives. The wildcard
 * cases need no machine. The others run on a simulated host, whose console also records what the
 * domain step prints.
 */
#include "app/shared/url_matching.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim_host.h"

namespace app {
namespace {

// A star takes any run of characters, the empty run included, and a question mark takes exactly
// one code point. For "abcbd" against "a*bd" the star cannot stop at the first b, because c
// follows it, so the match has to go on until the star covers "bc". The last row has no b to find.
// A matcher that retried every way of sharing the text among the stars would take very long to say
// no.
TEST(Wildcard, WholeTextByCodePoint) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  } cases[] = {
      {"example.com", "example.com", true},
      {"example.com", "example", false},  // the whole text must match
      {"example.com", "*.com", true},
      {"example.com", "*", true},
      {"", "*", true},
      {"", "", true},
      {"", "?", false},
      {"a", "", false},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"abc", "a*b*c*", true},
      {"aXbXc", "a*b*c", true},
      {"abcbd", "a*bd", true},
      {"Example.com", "example.com", false},  // case counts
      {"caf\u00e9", "cafe", false},           // diacritics count
      {"caf\u00e9", "caf?", true},            // one character, two bytes
      {"\U0001F600x", "?x", true},            // one character, four bytes
      {"e\u0301", "?", false},                // two code points, not normalised
      {"a*b", "a\\*b", false},                // no escapes: the backslash stands for itself
      {"a\\xb", "a\\*b", true},
      {"\xff", "?", true},      // an invalid byte is one character
      {"\xfe", "\xff", false},  // ... that only itself matches
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*a*a*a*a*b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << c.text << "\" LIKE \"" << c.pattern << "\"");
    EXPECT_EQ(wildcard(c.text, c.pattern), c.match);
  }
}

class UrlMatchingTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so console lines and other machine state
  // do not pass from one test to the next.
  sim::SimHost host_;
};

TEST_F(UrlMatchingTest, DomainIsTheHostWithoutAnyWww) {
  struct Case {
    const char* url;
    const char* domain;
  } cases[] = {
      {"https://www.example.com/path?q=1", "example.com"},
      {"https://example.com", "example.com"},
      {"https://mail.www.example.com/", "mail.example.com"},
      {"https://mywww.example.com/", "myexample.com"},  // also inside a label
      {"https://WWW.Example.COM/", "example.com"},      // hosts compare without regard to case
      {"HTTP://wWw.example.com", "example.com"},
      // The browser leaves these as they are beyond the host.
      {"https://example.com/a|b?c[0]=1&d={x}^`\\#e|f]#g", "example.com"},
      {"https://example.com/100%/%zz", "example.com"},
      {"https://example.com/caf\xc3\xa9", "example.com"},
      {"https://[::1]:8080/x|y", "::1"},
      {"https://exa|mple.com/", ""},  // ... but not in the host
      {"http://user@www.example.com:8080/x", "example.com"},
      {"example.com", ""},  // no scheme: no host
      {"www.example.com/page", ""},
      {"file:///Users/me/page.html", ""},
      {"not a url", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(getDomainFromUrl(c.url), c.domain);
  }
}

TEST_F(UrlMatchingTest, DomainIsPrintedWithItsSeparator) {
  // Only the lines of the next call may remain, since the whole console is compared below, in
  // order and in number.
  host_.clearEvents();
  getDomainFromUrl("https://www.example.com/");
  EXPECT_EQ(host_.consoleLines(), (std::vector<std::string>{"www.example.com", "****"}));
}

// The kind of entry decides what is compared. An entry containing "http" is first reduced to its
// host, which is empty when it has no scheme, and an empty entry matches everything. A file entry
// is compared with the whole address. Other entries are compared with the domain: with a star the
// pattern must cover all of it, without one it may match anywhere inside. So "*.example.com" needs
// a dot before "example" and rejects the bare "example.com".
TEST_F(UrlMatchingTest, EntryMatchesUrl) {
  struct Case {
    const char* url;
    const char* entry;
    bool match;
    const char* why;
  } cases[] = {
      {"https://www.example.com/other/page", "https://www.example.com/some/path", true,
       "scheme entry: host only"},
      {"https://docs.example.com.au/x", "https://example.com/a", true, "host as a substring"},
      {"https://example.org/", "https://example.com/a", false, "another host"},
      {"https://example.org/", "example.com/http-guide", true, "http in a path without scheme: empty entry"},
      {"https://example.org/", "", true, "empty entry matches every domain"},
      {"not a url", "", true, "... the empty domain included"},
      {"https://mail.example.com/", "example.com", true, "bare domain by substring"},
      {"https://myexample.com/", "example.com", true, "... also in a longer domain"},
      {"https://example.org/", "example.com", false, "bare domain elsewhere"},
      {"https://mail.example.com/", "*.example.com", true, "star entry: sub-domain"},
      {"https://example.com/", "*.example.com", false, "star entry: not the domain itself"},
      {"https://www.example.com/", "*.example.com", false, "www removed before matching"},
      {"https://example.com/", "example.*", true, "star at the end"},
      {"https://example.com/", "exa?ple.com", true, "question mark without star: still a substring"},
      {"https://example.com/page", "example.com/page", false, "path without scheme never matches"},
      {"https://www.example.com/", "www.example.com", false, "www entry without scheme never matches"},
      {"https://example.com/", "EXAMPLE.COM", true, "host names compare without regard to case"},
      {"https://EXAMPLE.com/", "example.com", true, "... both ways"},
      {"https://mail.example.com/", "*.Example.com", true, "... with wildcards too"},
      {"https://www.example.com/", "HTTPS://WWW.Example.com/Path", true, "... and in a full address"},
      {"https://example.org/", "HTTPS://WWW.Example.com/Path", false, "... which keeps its host"},
      {"file:///Users/me/Notes.html", "file:///Users/me/notes.html", false, "a file address's case counts"},
      {"https://example.com/?q=a|b", "example.com", true, "| beyond the host"},
      {"https://example.com/x[1]", "https://example.com/x[1]", true, "[ ] in the entry and the address"},
      {"https://example.org/?q=[x]", "example.com", false, "... which keep their hosts"},
      {"https://example.org/", "https://example.com/x[1]|y", false, "... in the entry too"},
      {"file:///Users/me/notes.html", "file:///Users/me/*", true, "file entry: whole URL"},
      {"file:///Users/me/notes.html", "file:///Users/me", false, "file entry needs the whole URL"},
      {"/Users/me/notes.html", "file:///Users/me/*", false, "file entry: URL without ://"},
      {"https://example.org/", "file:///Users/me/http.html", true, "file entry with http: emptied first"},
      {"not a url", "*", true, "star matches the empty domain"},
      {"not a url", "example.com", false, "empty domain: only empty or star entries"},
      {"not a url", "*.*", false, "... not other star entries"},
  };
  urlValidation validation;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.why << ": " << c.url << " vs " << c.entry);
    // Both the address and its domain are passed, because file entries look at the first and the
    // other kinds at the second.
    EXPECT_EQ(validation.isUrlValid(c.url, c.entry, getDomainFromUrl(c.url)), c.match);
  }
}

}  // namespace
}  // namespace app
