// What the desktop may show, in each situation that decides it (a focus block's sites, a habit's,
// nothing running) with a disallowed tab in front, with another application in front, and with the
// situation over between a site check's firing and its tick: the tabs sent to the block page, the
// checks left armed, and nothing sent there after the situation's end.
#include "app/focus/enforcement.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/routine/ViewController.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/value.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;

constexpr const char* kFirefox = "/usr/share/applications/firefox.desktop";
constexpr const char* kEditor = "/usr/share/applications/org.gnome.TextEditor.desktop";
constexpr const char* kFiles = "/usr/share/applications/org.gnome.Nautilus.desktop";
// Allowed by neither the block nor the habit, and always blocked.
constexpr const char* kDisallowedTab = "https://www.youtube.com/watch?v=1";

enum class Situation { blockSites, habitSites, nothingRunning };
enum class InFront { disallowedTab, anotherApplication, endedBetweenFiringAndTick };

struct Case {
  Situation situation;
  InFront inFront;
  size_t redirects;
};

// What tells each situation apart: its site check, all its checks, and what in the block page's
// query names its site check.
struct Traits {
  const char* name;
  const char* siteCheck;
  std::vector<const char*> checks;
  const char* mark;
};
const Traits& traits(Situation s) {
  static const Traits table[] = {
      {"a block's sites",
       app::kAllowUrlTimerLabel,
       {app::kAllowUrlTimerLabel, app::kAllowedAppsTimerLabel},
       "&focus_mode=Writing"},
      {"a habit's sites",
       app::kAllowUrlForActivityTimerLabel,
       {app::kAllowUrlForActivityTimerLabel, app::kActivityAllowedAppTimerLabel},
       "&block_type=morning-habit"},
      {"nothing running", app::kBlockUrlTimerLabel, {app::kBlockUrlTimerLabel}, "&block_type=always-blocked"},
  };
  return table[static_cast<size_t>(s)];
}

const char* name(InFront f) {
  static const char* const names[] = {"a disallowed tab in front", "another application in front",
                                      "ended between a firing and its tick"};
  return names[static_cast<size_t>(f)];
}

class EnforcementTest : public support::DayOfUseTest {
 protected:
  void begin(Situation s) {
    json write = support::habitJson("Write", 600);
    write["openSpecificApps"] = true;
    write["allowApps"] = json::array({"org.gnome.TextEditor", "firefox"});
    write["allowUrls"] = json::array({"docs.example.com"});
    const bool habit = s == Situation::habitSites;
    // The habit's day starts with its morning routine; the others' has done it.
    launchUsedBefore(
        {.start = habit ? "2024-01-02 07:30:01" : "2024-01-02 14:15:00"},
        support::daySettings(json::array({write}), json::array(), json::array()),
        habit ? "2024-01-01 07:30:00" : "2024-01-02 07:30:00", [](support::Harness& m) {
          m.defaults().set(
              app::kUserdefaultsArrFocusTypes,
              os::Value::array({os::Value::dict(
                  {{"name", os::Value::string("Writing")},
                   {"color", os::Value::string("3C96D0")},
                   {"appsArray", os::Value::array({os::Value::string(kEditor), os::Value::string(kFirefox)})},
                   {"urlsArray", os::Value::array({os::Value::string("docs.example.com")})},
                   {"isAllowedAllApps", os::Value::boolean(false)},
                   {"isAllowedAllUrls", os::Value::boolean(false)}})}));
          m.defaults().set(app::kUserdefaultsArrBlockedUrls,
                           os::Value::array({os::Value::string("youtube.com")}));
        });
    sim::Machine m = h->machine();
    m.runningApplications = {{"Files", kFiles, 101, "org.gnome.Nautilus"},
                             {"Text Editor", kEditor, 301, "org.gnome.TextEditor"},
                             {"Firefox", kFirefox, 304, "org.mozilla.firefox"}};
    m.installedApplications = {{kEditor, "Text Editor"}, {kFirefox, "Firefox"}};
    m.frontApplication = kFiles;
    m.browsers = {{"firefox", kDisallowedTab}};
    h->setMachine(m);
    h->advance(1);
    switch (s) {
      case Situation::blockSites:
        ASSERT_TRUE(h->clickStatusItem());
        ASSERT_TRUE(h->click("btnFocusRow0"));
        ASSERT_TRUE(h->click("btnStartFocus"));
        break;
      case Situation::habitSites:
        h->advance(29);
        ASSERT_TRUE(h->click("btnStartFirstHabit"));
        ASSERT_FALSE(blockingWindowVisible()) << "the habit is done in the user's applications";
        break;
      case Situation::nothingRunning:
        break;
    }
    h->advance(0.5);
  }
  // What ends the situation: the block's end, the habit stopped from outside (as the way-out key
  // and the night do), a block's start.
  void end(Situation s) {
    switch (s) {
      case Situation::blockSites:
        app::focusBlock().finish(false);
        break;
      case Situation::habitSites:
        app::appdelegate()->abortAllProcess();
        break;
      case Situation::nothingRunning:
        app::appdelegate()->startFocusModeOfType(0, 20, "", app::FocusStartPath::startScreen);
        break;
    }
  }
  size_t redirects(Situation s) const {
    size_t n = 0;
    for (const sim::Event& e : h->platformOperations("setBrowserTab"))
      if (e["url"].get<std::string>().find(traits(s).mark) != std::string::npos) ++n;
    return n;
  }
  void showTab(const std::string& url) {
    sim::Machine m = h->machine();
    m.browsers = {{"firefox", url}};
    h->setMachine(m);
  }
  size_t timers(const char* label) { return h->host().virtualExecutor().liveTimerCount(label); }
};

TEST_F(EnforcementTest, EachSituationHoldsTheFrontTabAndLeavesNothingBehindItsEnd) {
  const Case cases[] = {
      {Situation::blockSites, InFront::disallowedTab, 1},
      {Situation::blockSites, InFront::anotherApplication, 0},
      {Situation::blockSites, InFront::endedBetweenFiringAndTick, 0},
      {Situation::habitSites, InFront::disallowedTab, 1},
      {Situation::habitSites, InFront::anotherApplication, 0},
      {Situation::habitSites, InFront::endedBetweenFiringAndTick, 0},
      {Situation::nothingRunning, InFront::disallowedTab, 1},
      {Situation::nothingRunning, InFront::anotherApplication, 0},
      // Its tick is its firing: nothing comes between.
      {Situation::nothingRunning, InFront::endedBetweenFiringAndTick, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(traits(c.situation).name) + ", " + name(c.inFront));
    begin(c.situation);
    if (HasFatalFailure()) return;
    h->setFrontApplication(kFirefox);
    ASSERT_EQ(timers(traits(c.situation).siteCheck), 1u);
    switch (c.inFront) {
      case InFront::disallowedTab:
        // Once sent, the tab shows the block page, which stays.
        h->advance(3);
        onMain([&] { end(c.situation); });
        break;
      case InFront::anotherApplication:
        h->advance(0.5);
        h->setFrontApplication(kEditor);
        h->advance(3);
        onMain([&] { end(c.situation); });
        break;
      case InFront::endedBetweenFiringAndTick:
        h->advance(0.5);
        onMain([&] {
          os::TimerRef check = h->host().virtualExecutor().liveTimer(traits(c.situation).siteCheck);
          ASSERT_TRUE(check && check->fire());
          end(c.situation);
        });
        break;
    }
    EXPECT_EQ(redirects(c.situation), c.redirects);
    for (const char* label : traits(c.situation).checks) EXPECT_EQ(timers(label), 0u) << label;

    // Nothing of the situation's is sent to the block page after its end.
    showTab(kDisallowedTab);
    h->setFrontApplication(kFirefox);
    h->advance(3);
    EXPECT_EQ(redirects(c.situation), c.redirects);
  }
}

// A site check's firing whose tick is overtaken by the block's end and the next block's start
// sends nothing: only the new block's own check does, on its own tick.
TEST_F(EnforcementTest, ASiteTickOvertakenByTheEndAndTheNextStartSendsNothing) {
  begin(Situation::blockSites);
  h->setFrontApplication(kFirefox);
  h->advance(0.5);
  onMain([&] {
    os::TimerRef check = h->host().virtualExecutor().liveTimer(app::kAllowUrlTimerLabel);
    ASSERT_TRUE(check && check->fire());
    app::focusBlock().finish(false);
    app::appdelegate()->startFocusModeOfType(0, 20, "", app::FocusStartPath::startScreen);
  });
  EXPECT_EQ(redirects(Situation::blockSites), 0u);
  h->setFrontApplication(kFirefox);
  h->advance(0.999);
  EXPECT_EQ(redirects(Situation::blockSites), 0u);
  h->advance(0.001);
  EXPECT_EQ(redirects(Situation::blockSites), 1u);
}

}  // namespace
