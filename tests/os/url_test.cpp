/*
 * Checks that URL parsing is strict and keeps the text as given: accepted input is split into
 * parts, with escapes left encoded and the whole input kept as absoluteString, while malformed
 * input yields nullopt instead of being repaired. The file URL test feeds its result back into the
 * parser, and the last tests pin which characters each set escapes and that decoding reverses
 * encoding.
 */
#include "platform/os/url.h"

#include <gtest/gtest.h>

#include <string>

namespace os {
namespace {

using namespace std::string_literals;

TEST(UrlParse, WellFormedUrls) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* user;
    const char* host;
    std::optional<int> port;
    const char* path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
  };
  const Case cases[] = {
      {"https://example.com/config/config.json",
       "https",
       "",
       "example.com",
       {},
       "/config/config.json",
       {},
       {}},
      {"HTTP://Example.COM:8080/a%20b?x=1&y=/?#top", "http", "", "Example.COM", 8080, "/a%20b", "x=1&y=/?",
       "top"},
      {"http://user:pw@127.0.0.1:65535", "http", "user:pw", "127.0.0.1", 65535, "", {}, {}},
      {"http://[::1]:80/", "http", "", "::1", 80, "/", {}, {}},
      {"http://[2001:db8::8:800:200c:417a]/", "http", "", "2001:db8::8:800:200c:417a", {}, "/", {}, {}},
      {"http://[::ffff:192.0.2.1]", "http", "", "::ffff:192.0.2.1", {}, "", {}, {}},
      {"http://h:/", "http", "", "h", {}, "/", {}, {}},
      {"file:///a%20b/c", "file", "", "", {}, "/a%20b/c", {}, {}},
      {"mailto:x@y", "mailto", "", "", {}, "x@y", {}, {}},
      {"about:blank", "about", "", "", {}, "blank", {}, {}},
      {"x-my.app+v1:", "x-my.app+v1", "", "", {}, "", {}, {}},
      {"https://h?", "https", "", "h", {}, "", "", {}},
      {"https://h#", "https", "", "h", {}, "", {}, ""},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->user, c.user) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->port, c.port) << c.text;
    EXPECT_EQ(url->path, c.path) << c.text;
    EXPECT_EQ(url->query, c.query) << c.text;
    EXPECT_EQ(url->fragment, c.fragment) << c.text;
    EXPECT_EQ(url->absoluteString, c.text);
  }
}

TEST(UrlParse, NoRepair) {
  const std::string cases[] = {
      "",
      "example.com/path",  // no scheme
      "/absolute/path",
      "1http://h",  // scheme must start with a letter
      "ht tp://h",
      "http://exa mple.com",
      "http://h/a b",
      "http://h/caf\xc3\xa9",
      "http://h/\"q\"",
      "http://h/<b>",
      "http://h/a\\b",
      "http://h/a^b",
      "http://h/a`b",
      "http://h/{x}",
      "http://h/a|b",
      "http://h/%",
      "http://h/%2",
      "http://h/%zz",
      "http://h?q=%G0",
      "http://h#a#b",
      "http://h:65536/",
      "http://h:8o/",
      "http://a@b@c/",
      "http://[::1/",
      "http://[1:2]/",
      "http://[::1::2]/",
      "http://[:::1]/",
      "http://[12345::]/",
      "http://[::1]x/",
      "http://h\n/",
      "http://h/\0"s,
  };
  for (const auto& text : cases) EXPECT_EQ(Url::parse(text), std::nullopt) << testing::PrintToString(text);
}

TEST(UrlFile, EncodesThePath) {
  Url url = Url::fileUrl("/a b/c");
  EXPECT_EQ(url.absoluteString, "file:///a%20b/c");
  EXPECT_EQ(url.scheme, "file");
  EXPECT_EQ(url.path, "/a%20b/c");
  // A question mark or hash in a file name must be escaped, or parsing the URL again would take
  // the rest for a query or fragment.
  EXPECT_EQ(Url::fileUrl("/Library/Application Support/block.html?#").absoluteString,
            "file:///Library/Application%20Support/block.html%3F%23");
  // The parser refuses raw non-ASCII bytes and angle brackets, so a successful parse shows that
  // fileUrl escaped them.
  auto parsed = Url::parse(Url::fileUrl("/caf\xc3\xa9/<x>").absoluteString);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->path, "/caf%C3%A9/%3Cx%3E");
}

TEST(PercentEncoding, CharacterSets) {
  // The sets differ on four of these characters: the slash stays for query, fragment and path, the
  // question mark for query and fragment, and only Unreserved escapes the ampersand and equals
  // sign.
  const std::string text = "a b/?#%&=\xc3\xa9";
  EXPECT_EQ(percentEncode(text, UrlCharacterSet::HostAllowed), "a%20b%2F%3F%23%25&=%C3%A9");
  EXPECT_EQ(percentEncode(text, UrlCharacterSet::QueryAllowed), "a%20b/?%23%25&=%C3%A9");
  EXPECT_EQ(percentEncode(text, UrlCharacterSet::FragmentAllowed), "a%20b/?%23%25&=%C3%A9");
  EXPECT_EQ(percentEncode(text, UrlCharacterSet::PathAllowed), "a%20b/%3F%23%25&=%C3%A9");
  EXPECT_EQ(percentEncode(text, UrlCharacterSet::Unreserved), "a%20b%2F%3F%23%25%26%3D%C3%A9");
  EXPECT_EQ(percentEncode("[::1]:@", UrlCharacterSet::HostAllowed), "[::1]:%40");
  EXPECT_EQ(percentEncode("[x]", UrlCharacterSet::QueryAllowed), "%5Bx%5D");
  EXPECT_EQ(percentEncode("-._~!$'()*+,;", UrlCharacterSet::HostAllowed), "-._~!$'()*+,;");
  EXPECT_EQ(percentEncode("\"<>\\^`{|}", UrlCharacterSet::QueryAllowed), "%22%3C%3E%5C%5E%60%7B%7C%7D");
}

TEST(PercentEncoding, Decode) {
  EXPECT_EQ(percentDecode("a%20b%2f"), "a b/");
  EXPECT_EQ(percentDecode("%C3%A9+"), "\xc3\xa9+");
  EXPECT_EQ(percentDecode(""), "");
  // The last two are complete escapes, but their bytes are not valid UTF-8: FF cannot occur in it,
  // and C3 needs a following byte.
  for (const char* bad : {"%", "%2", "a%zz", "%FF", "%C3"})
    EXPECT_EQ(percentDecode(bad), std::nullopt) << bad;
  const std::string text = "x=1&y=caf\xc3\xa9 /?#%";
  for (auto set :
       {UrlCharacterSet::HostAllowed, UrlCharacterSet::QueryAllowed, UrlCharacterSet::PathAllowed}) {
    // This holds because the percent sign is itself escaped: the final % becomes %25 and decodes
    // to one % again.
    EXPECT_EQ(percentDecode(percentEncode(text, set)), text);
  }
}

}  // namespace
}  // namespace os
