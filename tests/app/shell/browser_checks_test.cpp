// The browser checks on the simulated machine: which tick runs for a browser in front, when each
// stops its own timer, and a browser that does not answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/focus/browser_tab_checks.h"
#include "app/focus/enforcement.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/value.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;

constexpr const char* kFirefox = "/usr/share/applications/firefox.desktop";
constexpr const char* kChrome = "/usr/share/applications/google-chrome.desktop";
constexpr const char* kEditor = "/usr/share/applications/org.gnome.TextEditor.desktop";
constexpr const char* kNoBrowserLine = "No browser is connected: web sites are not checked until one answers";

// The single focus type allows all applications, so bringing the editor to the front does not
// break the block. Its web sites are limited to github.com unless allowAllUrls is true.
os::Value focusTypes(bool allowAllUrls) {
  return os::Value::array(
      {os::Value::dict({{"name", os::Value::string("Deep work")},
                        {"color", os::Value::string("3C96D0")},
                        {"appsArray", os::Value::array()},
                        {"urlsArray", os::Value::array({os::Value::string("github.com")})},
                        {"isAllowedAllApps", os::Value::boolean(true)},
                        {"isAllowedAllUrls", os::Value::boolean(allowAllUrls)}})});
}

// The tests steer two things separately: which application is in front, and which tab address each
// browser reports. They then read the result from the live timers and the recorded tab changes.
class BrowserChecksTest : public support::DayOfUseTest {
 protected:
  void start(bool allowAllUrls = false) {
    launchUsedBefore(
        {.start = "2024-01-01 14:15:00"},
        support::daySettings(json::array({support::habitJson("Water", 60)}), json::array(), json::array()),
        "2024-01-01 07:30:00", [allowAllUrls](support::Harness& m) {
          m.defaults().set(app::kUserdefaultsArrFocusTypes, focusTypes(allowAllUrls));
          m.defaults().set(app::kUserdefaultsArrBlockedUrls,
                           os::Value::array({os::Value::string("youtube.com")}));
        });
    // The running applications are added to a copy of the machine, which takes effect only through
    // setMachine. The number grows with the list, so each application gets a different one.
    sim::Machine m = h->machine();
    for (const char* path : {kFirefox, kChrome, kEditor})
      m.runningApplications.push_back({"", path, static_cast<int>(400 + m.runningApplications.size())});
    h->setMachine(m);
  }
  // The whole map is replaced, so a browser left out of it no longer answers, and an empty map
  // means that none does.
  void tabs(std::map<std::string, std::string> browsers) {
    sim::Machine m = h->machine();
    m.browsers = std::move(browsers);
    h->setMachine(m);
  }
  void startFocus() {
    onMain([] { app::appdelegate()->startFocusModeOfType(0, 60, "", app::FocusStartPath::startScreen); });
  }
  size_t timers(const char* label) { return h->host().virtualExecutor().liveTimerCount(label); }
  // The recorded operations add up over the test, so a size that stays the same after more ticks
  // means that nothing new was redirected.
  std::vector<std::string> redirects() {
    std::vector<std::string> out;
    for (const sim::Event& e : h->platformOperations("setBrowserTab"))
      out.push_back(e["browser"].get<std::string>() + " " + e["url"].get<std::string>());
    return out;
  }
  std::string page() const { return app::blockWebUrlString; }
};

TEST_F(BrowserChecksTest, AlwaysBlockedTickComesAfterOneSecondAndStopsWhenNoBrowserIsInFront) {
  start();
  tabs({{"chromium", "https://www.youtube.com/watch?v=1"}});
  h->setFrontApplication(kChrome);
  EXPECT_EQ(timers(app::kBlockUrlTimerLabel), 1u);
  // The front change starts the timer but does no check itself: nothing has happened at 0.999
  // seconds, and the redirect comes at exactly 1.
  h->advance(0.999);
  EXPECT_TRUE(redirects().empty());
  h->advance(0.001);
  // The old address is percent-encoded, so its own question mark and equals sign cannot be
  // confused with the parameters of the block page.
  EXPECT_EQ(redirects(), std::vector<std::string>{"chromium " + page() +
                                                  "?old_url=https%3A%2F%2Fwww.youtube.com%2Fwatch%3Fv%3D1"
                                                  "&block_type=always-blocked"});
  // The tab now shows the block page: it stays.
  h->advance(3);
  EXPECT_EQ(redirects().size(), 1u);

  // The blocked name appears only in the query of a browser settings page, which must not count as
  // a visit to that site.
  tabs({{"chromium", "chrome://settings/?q=youtube.com"}});
  h->advance(2);
  EXPECT_EQ(redirects().size(), 1u);
  EXPECT_EQ(timers(app::kBlockUrlTimerLabel), 1u);
  h->setFrontApplication(kEditor);
  EXPECT_EQ(timers(app::kBlockUrlTimerLabel), 0u);
}

TEST_F(BrowserChecksTest, FocusTickStopsItselfOnceAnotherApplicationIsInFrontOrTheBlockEnds) {
  start();
  tabs({{"firefox", "https://github.com/x"}});
  startFocus();
  h->setFrontApplication(kFirefox);
  EXPECT_EQ(timers(app::kAllowUrlTimerLabel), 1u);
  EXPECT_EQ(timers(app::kBlockUrlTimerLabel), 0u);
  // The github.com address is on the type's list, so two seconds of ticks leave the tab alone.
  h->advance(2);
  EXPECT_TRUE(redirects().empty());

  // An allowed application in front leaves the tick running until its own next tick.
  h->setFrontApplication(kEditor);
  EXPECT_EQ(timers(app::kAllowUrlTimerLabel), 1u);
  // The focus tick notices the change only when it next runs, unlike the always-blocked timer,
  // which stops as soon as the editor comes to the front.
  h->advance(1);
  EXPECT_EQ(timers(app::kAllowUrlTimerLabel), 0u);

  h->setFrontApplication(kFirefox);
  EXPECT_EQ(timers(app::kAllowUrlTimerLabel), 1u);
  // Aborting the block stops the timer at once, without waiting for another tick.
  onMain([] { app::appdelegate()->focusModeAborted(); });
  EXPECT_EQ(timers(app::kAllowUrlTimerLabel), 0u);
  // Outside the block the always-blocked check takes over at the next change.
  h->setFrontApplication(kFirefox);
  EXPECT_EQ(timers(app::kBlockUrlTimerLabel), 1u);
}

// The site is on the always-blocked list, yet during a block the focus type's own permission
// decides, so the tab is left alone while the timer keeps running.
TEST_F(BrowserChecksTest, AFocusTypeAllowingEveryWebSiteRedirectsNothingAndKeepsTicking) {
  start(true);
  tabs({{"firefox", "https://www.youtube.com/"}});
  startFocus();
  h->setFrontApplication(kFirefox);
  h->advance(5);
  EXPECT_TRUE(redirects().empty());
  EXPECT_EQ(timers(app::kAllowUrlTimerLabel), 1u);
}

TEST_F(BrowserChecksTest, ABrowserThatDoesNotAnswerIsLetThroughAndSaidOncePerRun) {
  start();
  tabs({});
  h->setFrontApplication(kFirefox);
  h->advance(5);
  // The silence first meets the check outside a block and then the one inside it; both together
  // may write the line only once.
  startFocus();
  h->setFrontApplication(kFirefox);
  h->advance(5);
  EXPECT_TRUE(redirects().empty());
  EXPECT_EQ(count(kNoBrowserLine), 1);

  onMain([] { app::appdelegate()->quitAndRestartApp(); });
  ASSERT_TRUE(h->completeRelaunch());
  h->setFrontApplication(kFirefox);
  h->advance(3);
  // The second line comes from the relaunched program, so the memory of having said it lasts for
  // one run only.
  EXPECT_EQ(count(kNoBrowserLine), 2);
  // Once it answers, its tabs are checked.
  tabs({{"firefox", "https://youtube.com/"}});
  // The timer kept running while nothing answered, so one second is enough for the next tick to
  // see the tab.
  h->advance(1);
  EXPECT_EQ(redirects().size(), 1u);
}

}  // namespace
