// The block page in a real browser: headless Chromium loads the page from a copy laid out as the
// start-up lays it out, with the query the checks build, and the rendered DOM is read back.
// Outside text must arrive as text, and only a web address may get a way back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/focus/browser_tab_checks.h"
#include "platform/linux/processes.h"
#include "platform/os/url.h"
#include "tests/linux/linux_test_env.h"

namespace {

namespace fs = std::filesystem;

// SetUp checks that this absolute path can be executed and dom() runs it, so both always mean the
// same browser, whatever PATH holds.
constexpr const char* kChromium = "/usr/bin/chromium";

// What the element with this id holds: its opening tag and its text up to the next tag.
struct Element {
  // The opening tag from its '<' to its '>' inclusive, so that attributes such as hidden and href
  // can be searched for in it.
  std::string tag;
  // Text as the DOM dump writes it, with entities still escaped: a '<' on the page stands here as
  // "&lt;".
  std::string text;
};
// A plain text search, not a parser: it takes the first id="..." with double quotes, then goes
// back to the '<' and on to the '>' around it. From <p id="back" hidden>Go</p> it gives the tag <p
// id="back" hidden> and the text "Go".
std::optional<Element> element(const std::string& dom, const std::string& id) {
  const size_t at = dom.find("id=\"" + id + "\"");
  if (at == std::string::npos) return std::nullopt;
  const size_t open = dom.rfind('<', at);
  const size_t close = dom.find('>', at);
  // When no '>' was found, close is npos and this search gives npos too, so one check after all
  // three is enough.
  const size_t next = dom.find('<', close);
  if (open == std::string::npos || close == std::string::npos || next == std::string::npos)
    return std::nullopt;
  // The text is empty when another tag follows the '>' directly.
  return Element{dom.substr(open, close + 1 - open), dom.substr(close + 1, next - close - 1)};
}
// The leading blank keeps aria-hidden from counting. Only the element's own tag is looked at, not
// its ancestors or the style sheet.
bool isHidden(const Element& e) { return e.tag.find(" hidden") != std::string::npos; }

// Each test gets its own copy of the page in SetUp, builds an address from it, has dom() render it
// and picks single elements out of the dump with element().
class BlockPageInChromium : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing browser fails the test rather than skipping it, and the fatal failure here keeps
    // the test body from running.
    ASSERT_EQ(::access(kChromium, X_OK), 0) << kChromium << " is missing: scripts/setup.sh installs chromium";
    // A folder with a blank in its name, as the application-support folder may have.
    folder = env.path("data/app support");
    fs::create_directories(folder);
    const std::string bundle = std::string(QUORVEL_RESOURCES_DIR) + "/block_page/";
    // A further file the page comes to need has to be added to this list, or the copy lacks it.
    for (const char* file : {"qvrl-focus.html", "qvrl-focus.js", "qvrl-focus.css", "logo.png"})
      fs::copy_file(bundle + file, folder + "/" + file);
    // Holds no query, so a test can append its own, beginning with '?'.
    page = os::Url::fileUrl(folder + "/qvrl-focus.html").absoluteString;
  }
  // The page's DOM once loaded and its script has run.
  std::string dom(const std::string& address) {
    linuxhost::PosixProcesses processes;
    // timeout ends a browser that hangs after 60 seconds and exits with 124, which then shows as a
    // bad exit status.
    auto r = processes.run("/usr/bin/timeout",
                           {"60", kChromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                            "--user-data-dir=" + env.path("profile"), "--dump-dom", address});
    // These are EXPECTs because an ASSERT cannot be used in a function that returns a value; after
    // a failure the caller still gets whatever was printed.
    EXPECT_TRUE(r.launched);
    EXPECT_EQ(r.exitStatus, 0) << "chromium did not load " << address;
    EXPECT_NE(r.output.find("</html>"), std::string::npos) << r.output;
    return r.output;
  }
  linuxhost::testing::TempEnv env;
  std::string folder, page;
};

TEST_F(BlockPageInChromium, HostileValuesArriveAsTextWithNoWayBack) {
  struct Case {
    app::BlockPageQuery query;
    std::string address;  // the address text shown
  };
  // The expected addresses are in the dump's escaped form, so "<b>" has to come back as
  // "&lt;b&gt;".
  const std::vector<Case> cases = {
      {{.oldUrl = "javascript:alert(1)", .blockType = "always-blocked"}, "javascript:alert(1)"},
      {{.oldUrl = "<b>x</b>", .focusModeEndTime = "", .focusMode = "<img src=x onerror=alert(1)>"},
       "&lt;b&gt;x&lt;/b&gt;"},
      {{.oldUrl = "data:text/html,<script>alert(1)</script>", .blockType = "break-activity"},
       "data:text/html,&lt;script&gt;alert(1)&lt;/script&gt;"},
      {{.oldUrl = "file:///etc/passwd", .blockType = "evening-habit"}, "file:///etc/passwd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.oldUrl);
    const std::string text = dom(app::blockPageAddress(page, c.query));
    std::optional<Element> address = element(text, "address");
    std::optional<Element> back = element(text, "back");
    std::optional<Element> link = element(text, "backLink");
    ASSERT_TRUE(address && back && link);
    EXPECT_EQ(address->text, c.address);
    EXPECT_FALSE(isHidden(*address));
    EXPECT_TRUE(isHidden(*back));
    // A hidden link could still carry the address, so the href itself must be absent as well.
    EXPECT_EQ(link->tag.find("href"), std::string::npos) << link->tag;
    // Nothing of the values became markup.
    EXPECT_EQ(text.find("<b>x"), std::string::npos);
    // The dump writes attributes with quotes, so an element made from <img src=x ...> would appear
    // as <img src="x"; the unquoted spelling would miss it.
    EXPECT_EQ(text.find("<img src=\"x\""), std::string::npos);
    EXPECT_EQ(text.find("<script>alert"), std::string::npos);
  }
  std::optional<Element> focus = element(
      dom(app::blockPageAddress(page, {.oldUrl = "x", .focusModeEndTime = "", .focusMode = "<i>y</i>"})),
      "focus");
  ASSERT_TRUE(focus);
  EXPECT_EQ(focus->text, "Focus mode: &lt;i&gt;y&lt;/i&gt;");
}

TEST_F(BlockPageInChromium, AWebAddressGetsItsWayBackAndEachBlockTypeItsText) {
  // The '&' and '#' are there on purpose: unless they are encoded in the query, "ref=home" would
  // become a key of its own and "#top" the page's fragment.
  const std::string old = "https://news.example.com/story?id=7&ref=home#top";
  struct Case {
    app::BlockPageQuery query;
    std::string title, reason;
  };
  // The focus mode case must stay last, since the checks after the loop take it with cases.back().
  const std::vector<Case> cases = {
      {{.oldUrl = old, .blockType = "always-blocked"},
       "This site is always blocked",
       "You asked Quorvel to keep this site closed at all times."},
      {{.oldUrl = old, .blockType = "break-activity"},
       "Not now: you are on a break",
       "This site is not part of your break activity."},
      {{.oldUrl = old, .blockType = "morning-habit"},
       "Not now: your morning routine runs",
       "This site is not part of your morning habit."},
      {{.oldUrl = old, .blockType = "evening-habit"},
       "Not now: your evening routine runs",
       "This site is not part of your evening habit."},
      {{.oldUrl = old, .blockType = ""},
       "This site is blocked right now",
       "This site is not allowed at the moment."},
      {{.oldUrl = old, .focusModeEndTime = "2024-01-01T15:35:00", .focusMode = "Deep work & focus"},
       "Stay focused",
       "This site is not allowed in your focus mode."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string text = dom(app::blockPageAddress(page, c.query));
    std::optional<Element> title = element(text, "title");
    std::optional<Element> reason = element(text, "reason");
    std::optional<Element> back = element(text, "back");
    std::optional<Element> link = element(text, "backLink");
    ASSERT_TRUE(title && reason && back && link);
    EXPECT_EQ(title->text, c.title);
    EXPECT_EQ(reason->text, c.reason);
    EXPECT_FALSE(isHidden(*back));
    // The dump escapes '&' in attribute values too, hence "&amp;" in the expected href.
    EXPECT_NE(link->tag.find("href=\"https://news.example.com/story?id=7&amp;ref=home#top\""),
              std::string::npos)
        << link->tag;
    EXPECT_EQ(element(text, "address")->text, "https://news.example.com/story?id=7&amp;ref=home#top");
  }
  const std::string focus = dom(app::blockPageAddress(page, cases.back().query));
  EXPECT_EQ(element(focus, "focus")->text, "Focus mode: Deep work &amp; focus");
  // The end time 2024-01-01T15:35:00 is shown without its seconds, the time before the date.
  EXPECT_EQ(element(focus, "until")->text, "Until 15:35 on 2024-01-01");
}

TEST_F(BlockPageInChromium, TheFirstValueOfAKeyCounts) {
  const std::string text =
      dom(page +
          "?old_url=javascript%3Aalert(1)&block_type=always-blocked&old_url=https%3A%2F%2Fx.org%2F"
          "&block_type=break-activity");
  EXPECT_EQ(element(text, "address")->text, "javascript:alert(1)");
  EXPECT_TRUE(isHidden(*element(text, "back")));
  EXPECT_EQ(element(text, "title")->text, "This site is always blocked");
}

}  // namespace
