// The browser checks' decisions for a front tab's address, and the block page's address they send
// a tab to: its keys in order, and values that cannot add keys of their own.
#include "app/focus/browser_tab_checks.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/url.h"
#include "tests/support/day.h"
#include "tests/support/harness.h"

namespace app {
namespace {

// The block page's own address, without a query. The checks below have to recognise it with a
// query or fragment added, but not with other text added to its end.
const std::string kPage = "file:///home/u/.local/share/app.quorvel.Quorvel/qvrl-focus.html";
const AlwaysAllowedPages kDefaultAllowed = {kPage, "quorvel.app"};

// The block page's query as the page reads it: keys in order, each value decoded.
std::vector<std::pair<std::string, std::string>> queryOf(const std::string& address) {
  std::vector<std::pair<std::string, std::string>> out;
  // An address without a query gives an empty list, which then fails the caller's comparison
  // instead of stopping the test here.
  const size_t question = address.find('?');
  if (question == std::string::npos) return out;
  // A raw '#' would start the fragment, and the page would lose every key after it, so none may be
  // left anywhere in the address.
  EXPECT_EQ(address.find('#'), std::string::npos) << address;
  std::string query = address.substr(question + 1);
  size_t start = 0;
  // For "a=1&b=2" the first round finds '&' at 3 and reads "a=1", then start becomes 4 and the
  // second round reads "b=2" and stops. The "<=" matters for a query that is empty or ends in '&':
  // it still visits the empty last pair, which then fails for having no '='.
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    std::string pair = query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
    size_t eq = pair.find('=');
    EXPECT_NE(eq, std::string::npos) << pair;
    // Without a '=' the sum npos + 1 wraps to 0, so the whole pair is decoded as the value. The
    // check above has already failed the test by then, and the loop can go on safely to the next
    // pair.
    std::optional<std::string> value = os::percentDecode(pair.substr(eq + 1));
    EXPECT_TRUE(value) << pair;
    out.emplace_back(pair.substr(0, eq), value.value_or(""));
    if (amp == std::string::npos) break;
    start = amp + 1;
  }
  return out;
}

// Encoding works byte by byte with capital hex digits, so "é", which is C3 A9 in UTF-8, becomes
// "%C3%A9". A space becomes "%20" and a plus "%2B", so a reader that takes '+' for a space and one
// that does not both get the same text.
TEST(QueryComponent, KeepsOnlyUnreservedCharacters) {
  struct Case {
    std::string text, encoded;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"a&b=c", "a%26b%3Dc"},
      {"#top", "%23top"},
      {"100%", "100%25"},
      {"Deep work", "Deep%20work"},
      {"a+b", "a%2Bb"},
      {"https://x.org/p?q=1", "https%3A%2F%2Fx.org%2Fp%3Fq%3D1"},
      {"Café", "Caf%C3%A9"},
      {"😬", "%F0%9F%98%AC"},
      {"!$'()*,;:@/?[]", "%21%24%27%28%29%2A%2C%3B%3A%40%2F%3F%5B%5D"},
      {"<b>\"x\"</b>", "%3Cb%3E%22x%22%3C%2Fb%3E"},
      {std::string("\x7f\x01", 2), "%7F%01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodedQueryComponent(c.text), c.encoded) << c.text;
    // Decoding must give the text back exactly; a '%' left unencoded in "100%" would break this.
    EXPECT_EQ(os::percentDecode(c.encoded), std::optional<std::string>(c.text)) << c.text;
  }
}

// The scheme has to open the address and belong to that browser: "chrome:" means nothing for
// firefox, nor "about:" for chromium, and an unknown browser has no own pages. Capitals in the
// scheme make no difference. A scheme's text later in a path or query does not count, or any site
// could exempt itself by carrying it.
TEST(BrowserOwnPages, AreEachBrowsersInternalSchemesAtTheStart) {
  struct Case {
    const char* browser;
    const char* url;
    bool own;
  };
  const std::vector<Case> cases = {
      {"firefox", "about:preferences", true},
      {"firefox", "about:blank", true},
      {"firefox", "ABOUT:config", true},
      {"firefox", "moz-extension://1b2c/qvrl-focus.html", true},
      {"firefox", "chrome://settings", false},
      {"firefox", "https://example.com/about:x", false},
      {"chromium", "chrome://settings/", true},
      {"chromium", "chrome-extension://abcdef/qvrl-focus.html", true},
      {"chromium", "chrome-search://local-ntp/local-ntp.html", true},
      {"chromium", "Chrome://newtab", true},
      {"chromium", "about:blank", false},
      {"chromium", "https://example.com/?next=chrome:", false},
      {"safari", "chrome://settings", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isBrowserOwnPage(c.browser, c.url), c.own) << c.browser << " " << c.url;
}

// One case for either site check. The list holds blocked entries in the first test and allowed
// ones in the second, so the same match has opposite results; leaves is true when the tab has to
// go to the block page.
struct TabCase {
  const char* browser;
  std::string url;
  std::vector<std::string> list;
  bool leaves;
};

TEST(AlwaysBlockedCheck, SendsAwayOnlyMatchesOutsideTheBrowsersOwnPagesAndTheBlockPage) {
  // Reader View has to be unwrapped before the browser's own pages are exempted, because "about:"
  // would otherwise let it through. The nested case needs this done repeatedly: "%253A" decodes to
  // "%3A" in the first round and to ':' only in the second. The cases with an empty entry show the
  // exemptions winning over the list, since that entry would block every page.
  const std::vector<TabCase> cases = {
      {"firefox", "https://www.youtube.com/watch?v=1", {"youtube.com"}, true},
      {"firefox", "https://m.youtube.com/", {"youtube.com"}, true},
      {"firefox", "https://example.com/youtube.com", {"youtube.com"}, false},
      {"firefox", "https://news.ycombinator.com/", {"https://www.ycombinator.com/jobs"}, true},
      // Wildcards match the whole domain: sub-domains only for "*.", one character for "?".
      {"firefox", "https://en.wikipedia.org/wiki/X", {"*.wikipedia.org"}, true},
      {"firefox", "https://wikipedia.org/", {"*.wikipedia.org"}, false},
      {"firefox", "https://reddit.com/", {"reddi?.com"}, true},
      {"firefox", "https://redditt.com/", {"reddi?.com"}, false},
      // Host names compare without regard to case, in the entry and as the browser reports them.
      {"firefox", "https://youtube.com/", {"YouTube.com"}, true},
      {"firefox", "https://YouTube.com/", {"youtube.com"}, true},
      {"firefox", "https://WWW.YOUTUBE.COM/", {"HTTPS://www.YouTube.com/"}, true},
      {"firefox", "https://m.youtube.com/", {"*.YouTube.com"}, true},
      // Characters the browser leaves as they are beyond the host do not hide the host.
      {"firefox", "https://www.youtube.com/results?search_query=a|b", {"youtube.com"}, true},
      {"firefox", "https://www.youtube.com/x?f[tag]=1#a|b]", {"youtube.com"}, true},
      {"firefox", "https://www.youtube.com/100%", {"youtube.com"}, true},
      // Reader View is judged by the page it shows.
      {"firefox", "about:reader?url=https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3D1", {"youtube.com"}, true},
      {"firefox", "about:reader?url=https%3A%2F%2Fexample.com%2F", {"youtube.com"}, false},
      {"firefox",
       "about:reader?url=about%3Areader%3Furl%3Dhttps%253A%252F%252Fyoutube.com",
       {"youtube.com"},
       true},
      // A port is no part of the domain: an entry with one never matches, a full address's is dropped.
      {"chromium", "http://localhost:8080/", {"localhost"}, true},
      {"chromium", "http://localhost:8080/", {"localhost:8080"}, false},
      {"chromium", "http://127.0.0.1:3000/app", {"http://127.0.0.1:9999"}, true},
      // Empty lists block nothing; an empty entry blocks every page.
      {"chromium", "https://example.com/", {}, false},
      {"chromium", "https://example.com/", {""}, true},
      {"chromium", "chrome://settings", {""}, false},
      {"chromium", "chrome-extension://id/qvrl-focus.html?old_url=x", {""}, false},
      {"firefox", "about:newtab", {""}, false},
      {"firefox", "moz-extension://uuid/qvrl-focus.html", {""}, false},
      // The developer tools and source views are not exempt here.
      {"chromium", "devtools://devtools/bundled/inspector.html", {""}, true},
      {"firefox", "view-source:https://youtube.com/", {"*"}, true},
      // The block page itself is never sent away again; an address that merely holds its address
      // is no block page.
      {"firefox", "file:///home/u/.local/share/app.quorvel.Quorvel/qvrl-focus.html?old_url=a", {""}, false},
      {"firefox", "file:///home/u/.local/share/app.quorvel.Quorvel/qvrl-focus.html", {""}, false},
      {"firefox", "file:///home/u/.local/share/app.quorvel.Quorvel/qvrl-focus.html#top", {""}, false},
      {"firefox", "file:///home/u/other.html", {""}, true},
      {"firefox", "file:///home/u/.local/share/app.quorvel.Quorvel/qvrl-focus.html2", {""}, true},
      {"firefox",
       "https://www.youtube.com/watch?v=1#file:///home/u/.local/share/app.quorvel.Quorvel/qvrl-focus.html",
       {"youtube.com"},
       true},
      {"firefox",
       "https://www.youtube.com/?next=file:///home/u/.local/share/app.quorvel.Quorvel/qvrl-focus.html",
       {"youtube.com"},
       true},
  };
  // The check gets kPage so that it can leave the block page alone. Without that, an empty entry
  // would send the tab from the block page to the block page again.
  for (const TabCase& c : cases)
    EXPECT_EQ(mustLeaveBlockedSites(c.browser, c.url, c.list, kPage), c.leaves) << c.browser << " " << c.url;
}

// Here a match keeps the tab and everything else leaves, so doubtful addresses must leave. A
// Reader View address with no url, or with one that cannot be decoded such as "%ZZ", is sent away
// instead of passing as a browser page. "about:readerx" is a different page and stays exempt.
// Source views and developer tools stay here too, although the always-blocked check does not
// exempt them.
TEST(AllowedSitesCheck, KeepsMatchesTheAlwaysAllowedAndTheBrowsersOwnPages) {
  // "github.com" also keeps gist.github.com, while "*.wikipedia.org" keeps de.wikipedia.org but
  // not wikipedia.org itself.
  const std::vector<std::string> two = {"github.com", "*.wikipedia.org"};
  const std::vector<TabCase> cases = {
      {"firefox", "https://github.com/org/repo", two, false},
      {"firefox", "https://gist.github.com/x", two, false},
      {"firefox", "https://de.wikipedia.org/wiki/Y", two, false},
      {"firefox", "https://wikipedia.org/", two, true},
      {"firefox", "https://news.example.com/?a=1&b=2", two, true},
      {"firefox", "https://GitHub.com/", two, false},
      {"firefox", "https://github.com/", {"GitHub.com"}, false},
      {"firefox", "https://DE.Wikipedia.org/", two, false},
      {"firefox", "https://github.com/search?q=a|b&f[lang]=c", two, false},
      {"firefox", "https://github.com/#a|b", two, false},
      {"firefox", "https://news.example.com/?q=[x]|y", two, true},
      {"chromium", "http://github.com:8443/", two, false},
      {"chromium", "http://localhost:5173/", {"localhost:5173"}, true},
      {"chromium", "http://localhost:5173/", {"http://localhost:5173/"}, false},
      // An empty list keeps only the exempt pages; an empty entry keeps every page.
      {"chromium", "https://github.com/", {}, true},
      {"chromium", "https://anything.org/", {""}, false},
      {"chromium", "chrome://history", {}, false},
      {"chromium", "chrome-extension://id/popup.html", {}, false},
      {"chromium", "devtools://devtools/inspector.html", {}, false},
      {"chromium", "view-source:https://example.com/", {}, false},
      {"chromium", "VIEW-SOURCE:https://example.com/", {}, false},
      {"firefox", "about:addons", {}, false},
      {"firefox", "moz-extension://uuid/qvrl-focus.html?old_url=x", {}, false},
      {"firefox", kPage + "?old_url=x&block_type=", {}, false},
      {"firefox", "https://quorvel.app/help", {}, false},
      {"firefox", "https://www.quorvel.app/", {}, false},
      {"firefox", "https://docs.Quorvel.app/", {}, false},
      // Exempt are those pages themselves, never an address that merely holds their text.
      {"firefox", "https://news.example.com/story#qvrl-focus.html", {}, true},
      {"firefox", "file:///tmp/qvrl-focus.html?old_url=x", {}, true},
      {"firefox", kPage + ".evil.html", {}, true},
      {"chromium", "https://news.example.com/?next=chrome-extension://id/x", {}, true},
      {"chromium", "https://news.example.com/view-source:x", {}, true},
      {"chromium", "https://news.example.com/#devtools://x", {}, true},
      {"firefox", "https://news.example.com/quorvel.app", {}, true},
      {"firefox", "https://quorvel.app.example.com/", {}, true},
      {"firefox", "https://myquorvel.app/", {}, true},
      {"firefox", "https://news.example.com/?u=https://quorvel.app/", {}, true},
      // Reader View is judged by the page it shows; the browser's other pages stay exempt.
      {"firefox", "about:reader?url=https%3A%2F%2Fnews.example.com%2Fstory", two, true},
      {"firefox", "about:reader?url=https%3A%2F%2Fgithub.com%2Forg%2Frepo", two, false},
      {"firefox", "About:Reader?url=https%3A%2F%2Fnews.example.com%2F", two, true},
      {"firefox", "about:reader?x=1&url=https%3A%2F%2Fnews.example.com%2F#top", two, true},
      {"firefox", "about:reader", two, true},
      {"firefox", "about:reader?url=%ZZ", two, true},
      {"firefox", "about:readerx", two, false},
      {"firefox", "about:reader?url=https%3A%2F%2Fquorvel.app%2F", {}, false},
      {"firefox", "file:///tmp/notes.html", {"file:///tmp/*.html"}, false},
      {"firefox", "file:///home/notes.html", {"file:///tmp/*.html"}, true},
  };
  for (const TabCase& c : cases)
    EXPECT_EQ(mustLeaveAllowedSites(c.browser, c.url, c.list, kDefaultAllowed), c.leaves)
        << c.browser << " " << c.url;
}

// Text that is no address gives an empty host instead of an error, so callers have to treat an
// empty host as having no own site.
TEST(OwnSite, IsTheSitesHostInSmallLettersWithoutItsWww) {
  EXPECT_EQ(ownSiteHost("https://www.Quorvel.app/help"), "quorvel.app");
  EXPECT_EQ(ownSiteHost("https://quorvel.app"), "quorvel.app");
  EXPECT_EQ(ownSiteHost("not an address"), "");
  // In a list an empty entry matches every page. The empty host must not act that way, or a
  // missing site address would switch off the whole allowed-sites check.
  const AlwaysAllowedPages noSite = {kPage, ownSiteHost("")};
  EXPECT_TRUE(mustLeaveAllowedSites("firefox", "https://example.com/", {}, noSite)) << "no site exempts none";
}

// The state alone chooses which record counts, even when both are there: water and walk together
// give the activity's sites in one state and the habit's in another. If the chosen record is
// missing, the block type is still set and the list is empty, so the allowed-sites check keeps
// only its exempt pages. States without a routine give an empty list and an empty type.
TEST(RoutineSites, FollowTheBlockingWindowsStateAndItsRecord) {
  habit water;
  water.allowUrls = std::vector<std::string>{"water.org"};
  breakActivity walk;
  walk.allowUrls = std::vector<std::string>{"maps.example"};
  // Its allowUrls is left as constructed; the result must be the same empty list as for no
  // activity at all.
  breakActivity noList;
  struct Case {
    CURRENTSTATE state;
    std::optional<habit> habitPlaying;
    std::optional<breakActivity> activityPlaying;
    std::vector<std::string> allowed;
    std::string blockType;
  };
  const std::vector<Case> cases = {
      {CURRENTSTATE::_ACTIVITY_, water, walk, {"maps.example"}, "break-activity"},
      {CURRENTSTATE::_ACTIVITY_, water, std::nullopt, {}, "break-activity"},
      {CURRENTSTATE::_ACTIVITY_, std::nullopt, noList, {}, "break-activity"},
      {CURRENTSTATE::_MORNING_HABIT_, water, walk, {"water.org"}, "morning-habit"},
      {CURRENTSTATE::_EVENING_HABIT_, water, std::nullopt, {"water.org"}, "evening-habit"},
      {CURRENTSTATE::_EVENING_HABIT_, std::nullopt, walk, {}, "evening-habit"},
      {CURRENTSTATE::_NOTHING_, water, walk, {}, ""},
      {CURRENTSTATE::_ABORT_, water, std::nullopt, {}, ""},
  };
  for (const Case& c : cases) {
    RoutineSites sites = routineSites(c.state, c.habitPlaying, c.activityPlaying);
    EXPECT_EQ(sites.allowed, c.allowed) << caseName(c.state);
    EXPECT_EQ(sites.blockType, c.blockType) << caseName(c.state);
  }
}

using Query = std::vector<std::pair<std::string, std::string>>;

// A key is written when its field is set, not when it has text: an empty blockType still gives
// "block_type=", while the focus addresses leave that field unset and carry no such key. The order
// is fixed as old_url, then either block_type or the end time followed by the focus mode.
TEST(BlockPageAddress, HoldsEachChecksKeysInOrder) {
  const std::string old = "https://youtube.com/watch";
  const std::string encodedOld = "https%3A%2F%2Fyoutube.com%2Fwatch";
  struct Case {
    BlockPageQuery query;
    std::string address;
  };
  // Only the values are encoded. The page's own address goes in front unchanged, so its slashes
  // and colon stay readable, while the colons of the end time become "%3A".
  const std::vector<Case> cases = {
      {{.oldUrl = old, .blockType = "always-blocked"},
       kPage + "?old_url=" + encodedOld + "&block_type=always-blocked"},
      {{.oldUrl = old, .blockType = "break-activity"},
       kPage + "?old_url=" + encodedOld + "&block_type=break-activity"},
      {{.oldUrl = old, .blockType = "morning-habit"},
       kPage + "?old_url=" + encodedOld + "&block_type=morning-habit"},
      {{.oldUrl = old, .blockType = "evening-habit"},
       kPage + "?old_url=" + encodedOld + "&block_type=evening-habit"},
      {{.oldUrl = old, .blockType = ""}, kPage + "?old_url=" + encodedOld + "&block_type="},
      {{.oldUrl = old, .focusModeEndTime = "2024-01-01T15:45:00", .focusMode = "Deep work"},
       kPage + "?old_url=" + encodedOld +
           "&focus_mode_end_time=2024-01-01T15%3A45%3A00&focus_mode=Deep%20work"},
      {{.oldUrl = old, .focusModeEndTime = "", .focusMode = "Meetings"},
       kPage + "?old_url=" + encodedOld + "&focus_mode_end_time=&focus_mode=Meetings"},
  };
  for (const Case& c : cases) EXPECT_EQ(blockPageAddress(kPage, c.query), c.address);
}

// Reads the address back with queryOf instead of comparing encoded text. A raw '&' inside a value
// would show up as an extra pair, and a raw '#' would fail the check in queryOf, so equal lists
// prove that each value stayed within its own key.
TEST(BlockPageAddress, ValuesWithQuerySyntaxOrOtherCharactersAddNoKeys) {
  const std::vector<std::string> hostile = {
      "https://news.example.com/?a=1&b=2&block_type=x",
      "https://e.org/p#focus_mode=evil",
      "https://e.org/100%25 done?q=a b",
      "https://例え.jp/パス?名=値",
      "javascript:alert(1)",
      "<b>x</b>",
  };
  for (const std::string& text : hostile) {
    EXPECT_EQ(queryOf(blockPageAddress(kPage, {.oldUrl = text, .blockType = "always-blocked"})),
              (Query{{"old_url", text}, {"block_type", "always-blocked"}}))
        << text;
    // The text is put in both old_url and focus_mode, because a focus mode's name is free text as
    // well. With the end time between them, a value that spills over would disturb a known
    // neighbour.
    EXPECT_EQ(
        queryOf(blockPageAddress(
            kPage, {.oldUrl = text, .focusModeEndTime = "2024-01-01T15:45:00", .focusMode = text})),
        (Query{{"old_url", text}, {"focus_mode_end_time", "2024-01-01T15:45:00"}, {"focus_mode", text}}))
        << text;
  }
  // The whole address parses as one: nothing outside RFC 3986 is left in it.
  const std::string address = blockPageAddress(
      kPage, {.oldUrl = "https://é.org/ a", .focusModeEndTime = "", .focusMode = "Écrire & lire 😬"});
  std::optional<os::Url> parsed = os::Url::parse(address);
  // Has to stop the test on failure, since the next line reads through the optional.
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->fragment);
}

// A tab's address can run to megabytes; the block page's own address stays short enough for any
// browser and for the bridge, which passes no message over 1 MB.
TEST(BlockPageAddress, OldUrlHoldsAtMostTheFirstBytesOfTheAddress) {
  // These 33 bytes come out of the bound below, so that atBound is exactly kBlockPageOldUrlBytes
  // long. One more byte is then the smallest address that has to be cut.
  const std::string start = "https://news.example.com/watch?v=";
  // One character of three bytes in UTF-8, used to straddle the bound.
  const std::string euro = "\xE2\x82\xAC";
  const std::string atBound = start + std::string(kBlockPageOldUrlBytes - start.size(), 'a');
  struct Case {
    std::string oldUrl;
    std::string kept;
  };
  // The last case has one byte less than the bound, followed by the three of the euro sign. A
  // plain cut at the bound would keep only its first byte, E2, which is no valid UTF-8, so the
  // result must end one byte short of the bound.
  const std::vector<Case> cases = {
      {atBound, atBound},
      {atBound + "b", atBound},
      {start + std::string(3 * 1024 * 1024, 'a'), atBound},
      // A character the bound would cut in two is left out whole.
      {atBound.substr(0, kBlockPageOldUrlBytes - 1) + euro, atBound.substr(0, kBlockPageOldUrlBytes - 1)},
  };
  for (const Case& c : cases) {
    const std::string address = blockPageAddress(kPage, {.oldUrl = c.oldUrl, .blockType = "always-blocked"});
    // The length is compared after decoding, so the bound counts bytes of the original address. In
    // the encoded address each of them can take up to three characters.
    EXPECT_EQ(queryOf(address), (Query{{"old_url", c.kept}, {"block_type", "always-blocked"}}))
        << c.oldUrl.size() << " bytes";
  }
}

// End times in Berlin, where 2024-12-30 already belongs to week year 2025.
class FocusEndTime : public testing::Test {
 protected:
  // options() runs before h exists, which is why it is static and reads no member of the fixture.
  FocusEndTime() : h(options()) {}
  static support::HarnessOptions options() {
    support::HarnessOptions o = support::bareProgram();
    o.timeZone = "Europe/Berlin";
    o.locale = "de_DE";
    o.start = "2024-12-30 14:00:00";
    return o;
  }
  support::Harness h;
};

// A format using the week year would write 2025 for this day, and a 12-hour one would write 03:15
// instead of 15:15. Both mistakes stay hidden on most dates and in the morning, hence this date
// and an afternoon hour.
TEST_F(FocusEndTime, UsesTheCalendarYearAnd24HourClockInTheUsersZone) {
  const os::Date now = support::at("2024-12-30 13:00:00");  // 14:00 in Berlin
  const os::Date end = support::at("2024-12-30 14:15:00");  // 15:15 in Berlin
  // The inputs are points in time for now and end, but only a clock time for shutOff, which takes
  // its date from now in the user's zone.
  struct Case {
    FocusModeTimeType type;
    std::optional<os::Date> end;
    std::optional<Time> shutOff;
    std::string text;
  };
  // With _END_TIME_ only end counts, so the 21:00 shut-off is not used even when end is missing.
  // The other two types ignore end and use the shut-off, dropping its seconds: 21:30:45 becomes
  // 21:30:00. The 9:05 case is already past at 14:00 and still gets today's date, not tomorrow's.
  // Whenever the needed value is missing, the text is empty.
  const std::vector<Case> cases = {
      {FocusModeTimeType::_END_TIME_, end, Time{21, 0, 0}, "2024-12-30T15:15:00"},
      // A Meetings block has no end.
      {FocusModeTimeType::_END_TIME_, std::nullopt, Time{21, 0, 0}, ""},
      // Until the shut-off: today at its hour and minute, second 0.
      {FocusModeTimeType::_SHUT_OFF_TIME_, end, Time{21, 30, 45}, "2024-12-30T21:30:00"},
      {FocusModeTimeType::_NONE_, std::nullopt, Time{9, 5, 0}, "2024-12-30T09:05:00"},
      {FocusModeTimeType::_SHUT_OFF_TIME_, end, std::nullopt, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(focusModeEndTimeText(c.type, c.end, c.shutOff, now), c.text);
}

}  // namespace
}  // namespace app
