// Meeting detection on the simulated machine: which running applications count as the meetings
// type's, and the offer's answer taken only while it still holds (no block started meanwhile, the
// call still on), the accepted block ending with the call even when the focus start window was
// closed for it.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/controls/commonWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/files.h"
#include "platform/os/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/window.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;

class MeetingsTest : public support::DayOfUseTest {
 protected:
  // The program with the meetings type's applications `paths` (the first type marked "isMeetings"
  // decides) and these applications running.
  void start(std::vector<std::string> paths, std::vector<std::string> running) {
    launchUsedBefore(
        {.start = "2024-01-01 12:00:00"},
        support::daySettings(json::array({support::habitJson("Water", 60)}), json::array(), json::array()),
        "2024-01-01 07:30:00");
    onMain([&] {
      for (app::focusTypeEntry& entry : app::arrFocusType)
        if (entry.builtInMeetings()) entry.appsArray = paths;
      // A second meetings type comes too late to count.
      app::focusTypeEntry second{.name = "Calls",
                                 .appsArray = std::vector<std::string>{"/Applications/Slack.app"},
                                 .isMeetings = true};
      app::arrFocusType.insert(app::arrFocusType.end() - 1, second);
    });
    sim::Machine m = h->machine();
    int pid = 600;
    for (const std::string& path : running) m.runningApplications.push_back({"App", path, pid++, ""});
    h->setMachine(m);
  }
  void setCall(bool microphone, bool camera = false) {
    sim::Machine m = h->machine();
    m.microphoneInUse = microphone;
    m.cameraInUse = camera;
    h->setMachine(m);
  }
  static size_t meetingsIndex() {
    for (size_t i = 0; i < app::arrFocusType.size(); ++i)
      if (app::arrFocusType[i].builtInMeetings()) return i;
    return 0;
  }
  static std::vector<size_t> typesOn() {
    std::vector<size_t> on;
    for (size_t i = 0; i < app::arrFocusType.size(); ++i)
      if (app::arrFocusType[i].on()) on.push_back(i);
    return on;
  }
};

TEST_F(MeetingsTest, AConfiguredApplicationMatchesByBundleNameIgnoringCaseAndFolder) {
  struct Case {
    const char* configured;
    const char* running;
    bool offered;
  };
  const Case cases[] = {
      {"/Applications/Microsoft Teams.app", "/Applications/microsoft TEAMS.app", true},
      {"/Applications/Microsoft Teams.app", "/Users/user/Applications/Microsoft Teams.app", true},
      {"/Applications/Zoom.us.app", "/Applications/zoom.us.app", true},
      {"/Applications/Zoom.us.app", "/Applications/Zoom.app", false},
      {"/Applications/Microsoft Teams.app", "/Applications/Microsoft Teams Classic.app", false},
      // Only the first meetings type counts: the second's application runs, not the first's.
      {"/Applications/Jitsi.app", "/Applications/Slack.app", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.configured) + " / " + c.running);
    start({c.configured}, {c.running});
    int alerts = 0;
    h->answerNextAlertWith([&](ui::Alert&) {
      ++alerts;
      return 1;
    });
    setCall(false, true);
    h->advance(5);
    EXPECT_EQ(alerts, c.offered ? 1 : 0);
    EXPECT_EQ(app::appdelegate()->isUserOnMeeting, c.offered);
    EXPECT_EQ(count("Mic/Camera Is On"), 1) << "the camera alone is a call";
    if (c.offered) {
      EXPECT_EQ(app::appdelegate()->offeredMeetingApplication, os::lastPathComponent(c.configured));
    }
  }
}

// A call while a cover is up: nothing opens above the cover and no block starts under it; the offer
// comes once the cover has gone, and its "Block everything else" starts the meetings block then.
TEST_F(MeetingsTest, AnOfferWaitsUntilTheCoverGoes) {
  auto finishMorning = [&] {
    h->advance(30);
    ASSERT_TRUE(h->click("btnStartFirstHabit"));
    h->advance(60);
    ASSERT_TRUE(h->click("btnMain"));
    h->advance(5);
  };
  struct Case {
    const char* what;
    std::function<void()> toTheCover;  // from the launch at 07:29:50
    std::function<void()> leaveIt;
  };
  const Case cases[] = {
      {"the morning list", [&] { h->advance(15); }, finishMorning},
      {"a break's start screen",
       [&] {
         h->advance(15);
         finishMorning();
         ASSERT_TRUE(h->advanceTo("2024-01-02 08:21:40"));
       },
       [&] {
         ASSERT_TRUE(h->click("btnMain"));
         h->advance(30);
         ASSERT_TRUE(h->click("btnMain"));
         h->advance(5);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    launchUsedBefore({.start = "2024-01-02 07:29:50"},
                     support::daySettings(json::array({support::habitJson("Water", 60)}), json::array(),
                                          json::array({support::habitJson("Walk", 30)})),
                     "2024-01-01 07:30:00");
    onMain([] {
      for (app::focusTypeEntry& entry : app::arrFocusType)
        if (entry.builtInMeetings())
          entry.appsArray = std::vector<std::string>{"/Applications/Microsoft Teams.app"};
    });
    sim::Machine m = h->machine();
    m.runningApplications.push_back({"Teams", "/Applications/Microsoft Teams.app", 600, ""});
    h->setMachine(m);
    c.toTheCover();
    ASSERT_TRUE(blockingWindowVisible());

    h->answerNextAlert(0);
    setCall(true);
    h->advance(30);
    EXPECT_GT(count("Mic/Camera Is On"), 0);
    EXPECT_TRUE(h->events("alert").empty());
    EXPECT_TRUE(typesOn().empty());

    c.leaveIt();
    ASSERT_FALSE(blockingWindowVisible());
    h->advance(5);
    EXPECT_EQ(h->events("alert").size(), 1u);
    EXPECT_EQ(typesOn(), std::vector<size_t>{meetingsIndex()});
    EXPECT_FALSE(blockingWindowVisible());
  }
}

TEST_F(MeetingsTest, AnOfferAcceptedAfterAnotherBlockStartedLeavesThatBlockAlone) {
  start({"/Applications/Microsoft Teams.app"}, {"/Applications/Microsoft Teams.app"});
  h->answerNextAlertWith([](ui::Alert&) {
    // While the offer is up, the user starts another type from the menu.
    app::focusBlock().start(0, 25, "", app::FocusStartPath::startScreen);
    return 0;
  });
  setCall(true);
  h->advance(5);
  EXPECT_EQ(count("Meetings focus mode not started: a focus mode is on"), 1);
  EXPECT_EQ(typesOn(), std::vector<size_t>{0});
  EXPECT_FALSE(app::focusBlock().meetingApplication().has_value());
  EXPECT_EQ(app::appdelegate()->alertSuggestFocusMode, nullptr);
}

TEST_F(MeetingsTest, ABlockAcceptedWhileTheFocusStartWindowShowsEndsWithTheCall) {
  start({"/Applications/Microsoft Teams.app"}, {"/Applications/Microsoft Teams.app"});
  onMain([] { app::showStartingFocusMode(0, "Deep work"); });
  ASSERT_TRUE(app::startingFocusWindowControllerObj()->window()->isVisible());
  h->answerNextAlert(0);
  setCall(true);
  h->advance(5);
  EXPECT_FALSE(app::startingFocusWindowControllerObj()->window()->isVisible());
  EXPECT_EQ(typesOn(), std::vector<size_t>{meetingsIndex()});
  EXPECT_TRUE(app::focusBlock().meetingApplication().has_value());
  EXPECT_EQ(app::appdelegate()->statusbutton->title(), "FOCUS");

  setCall(false);
  h->advance(5);
  EXPECT_TRUE(typesOn().empty());
  EXPECT_EQ(h->statisticsRows(),
            std::vector<std::string>{
                "focus block,2024-01-01 12:00:10,Meetings,5,,,2024-01-01 12:00:05,Meeting using "
                "{Microsoft Teams.app},,,"});
  h->advance(60);
  EXPECT_EQ(count("focus mode finished"), 1);
}

}  // namespace
