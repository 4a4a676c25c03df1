// Office mode on the simulated machine: the office-mode row's operations switch it on through the
// confirmation, offer the office-friendly activity when there is none and add it to the stored
// settings with everything else kept, and switch it off silently. The tests call the row's
// operations; the menu's scenarios click the row.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/menuViewController.h"
#include "platform/os/value.h"
#include "platform/ui/control.h"
#include "tests/support/day.h"

namespace {

using nlohmann::json;
using support::habitJson;

// This and the two texts below are compared whole with an alert's message, so they must match it
// character by character. Adjacent literals join without a separator, which is why the first piece
// ends in a space: "stand up and " followed by "stretch".
constexpr const char* kOffer =
    "You don't have any office friendly break activities. Do you want me to add one for you to stand up and "
    "stretch for 20 seconds?";
constexpr const char* kEnabled =
    "Ok! I'll just prompt you to do activities that won't weird other people out (doing handstand pushups in "
    "the office might raise a few eyebrows).";
constexpr const char* kNothingAdded =
    "I couldn't add an office friendly activity: your settings have no list of break activities I can add it "
    "to. Office mode stays off.";

// Compared by equality inside whole documents, so one extra or missing member in the stored
// activity fails the tests. The order written here is free, because nlohmann's json keeps object
// keys sorted, also when dumped.
const json kAddedActivity = {
    {"name", "Stand up and stretch"}, {"durationSeconds", 20}, {"isOfficeFriendly", true}};

// Break activities none of which is office-friendly, with members the program does not know.
json settingsWithUnknownMembers() {
  json breaks = json::array({habitJson("Push-ups", 30), habitJson("Dance", 60)});
  // Unknown members sit at two depths, here inside an activity and below at the top level, so a
  // rewrite that drops either one fails the comparison with the expected document.
  breaks[0]["coachNote"] = "keep the back straight";
  breaks[1]["isOfficeFriendly"] = false;
  json settings = support::daySettings(json::array({habitJson("Water", 60)}), json::array(), breaks);
  settings["futureMember"] = {{"nested", json::array({1, "two"})}};
  return settings;
}

// The tests judge a click by three things: the alerts shown, what the user defaults hold, and the
// program's own state in memory. The last two are checked separately, because one could change
// without the other.
class OfficeModeTest : public support::DayOfUseTest {
 protected:
  // A day of use at noon, the morning routine done; `settings` is stored as text when it is one.
  void start(const json& settings) {
    // A json string stands for raw text that may not even parse, so it cannot go in as a settings
    // document. The launch gets an empty object instead, and the callback puts the text under the
    // settings key.
    launchUsedBefore({.start = "2024-01-01 12:00:00"}, settings.is_string() ? json::object() : settings,
                     "2024-01-01 07:30:00", [&](support::Harness& harness) {
                       // get<std::string>() yields the characters themselves; dump() would add
                       // quotes and escapes, and "[1, 2]" would then be stored as a JSON string.
                       if (settings.is_string())
                         harness.defaults().set(app::kUserdefaultsSelectedJson,
                                                os::Value::string(settings.get<std::string>()));
                     });
  }
  // The alerts come up inside this call, so their answers have to be queued with answerNextAlert
  // before it.
  void clickOfficeModeRow() {
    onMain([] { app::menuViewControllerObj()->btnEnableOfficeModeClicked(nullptr); });
  }
  std::optional<std::string> storedText() { return h->defaults().string(app::kUserdefaultsSelectedJson); }
  // An optional equals false only when it holds false, so comparing this with false fails on
  // nullopt: an absent state does not pass for office mode switched off.
  std::optional<bool> storedState() { return h->defaults().boolean(app::kUserdefaultsOfficeModeEnabled); }
  // The messages build up in order from the latest start(), so a click that shows nothing leaves
  // the list as it was.
  std::vector<std::string> alertMessages() {
    std::vector<std::string> out;
    for (const auto& e : h->events("alert")) out.push_back(e["message"]);
    return out;
  }
  // Reads the list in memory, not the stored text; an activity without a name shows as "?" and
  // keeps its place.
  std::vector<std::string> activityNames() {
    std::vector<std::string> out;
    for (const auto& a : app::arrAllbreakActivities) out.push_back(a.name.value_or("?"));
    return out;
  }
};

// Follows one launch through on, off, on and a relaunch. The activities go from 2 to 3 and stay
// there, while the alert count goes 2, 2, 3.
TEST_F(OfficeModeTest, AcceptedOfferAddsTheActivityKeepingEveryUnknownMemberThenOffAndOnAgain) {
  const json settings = settingsWithUnknownMembers();
  start(settings);
  ASSERT_FALSE(app::isOfficeModeEnabled);
  // Answers are button indexes used in the order queued: 0 is the first button, so the offer takes
  // the first answer and the confirmation the second.
  h->answerNextAlert(0);  // the offer: "Yeah sounds good"
  h->answerNextAlert(0);  // the confirmation
  clickOfficeModeRow();

  auto alerts = h->events("alert");
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0]["message"], kOffer);
  EXPECT_EQ(alerts[0]["buttons"], json::array({"Yeah sounds good", "No I'm a machine! I don't need breaks"}));
  EXPECT_EQ(alerts[1]["message"], kEnabled);
  EXPECT_EQ(alerts[1]["buttons"], json::array({"OK"}));

  // Starting from the original document and appending one element checks two things at once: the
  // activity goes to the end of the list, and nothing else differs.
  json expected = settings;
  expected["breakActivities"].push_back(kAddedActivity);
  const std::string text = storedText().value();
  EXPECT_EQ(json::parse(text), expected);
  // The parsed comparison above ignores layout; this one fixes the text itself, with an indent of
  // two spaces.
  EXPECT_EQ(text, expected.dump(2)) << "stored pretty-printed";
  EXPECT_EQ(activityNames(), (std::vector<std::string>{"Push-ups", "Dance", "Stand up and stretch"}));
  const app::breakActivity& added = app::arrAllbreakActivities.back();
  EXPECT_EQ(added.durationSeconds, 20);
  EXPECT_EQ(added.isOfficeFriendly, true);
  // These three members are not in the stored activity, so the values here are what the activity
  // in memory has when the document leaves them out.
  EXPECT_EQ(added.IncludeInEveryBreak, false);
  EXPECT_EQ(added.logQuantityQuestion, "");
  EXPECT_EQ(added.allowApps, std::vector<std::string>{});
  EXPECT_TRUE(app::isOfficeModeEnabled);
  EXPECT_EQ(storedState(), true);

  // Off: at once and silently; on again: only the confirmation, nothing added twice.
  clickOfficeModeRow();
  EXPECT_FALSE(app::isOfficeModeEnabled);
  EXPECT_EQ(storedState(), false);
  // Still the two alerts of the first click, so switching off has shown none.
  EXPECT_EQ(h->events("alert").size(), 2u);
  h->answerNextAlert(0);
  clickOfficeModeRow();
  EXPECT_EQ(alertMessages(), (std::vector<std::string>{kOffer, kEnabled, kEnabled}));
  EXPECT_TRUE(app::isOfficeModeEnabled);
  EXPECT_EQ(json::parse(storedText().value()), expected);
  EXPECT_EQ(app::arrAllbreakActivities.size(), 3u);

  // The stored state and the stored activity outlive a relaunch.
  onMain([] { app::appdelegate()->quitAndRestartApp(); });
  // The program's state is read again after this, so the checks below see what the new instance
  // took from the stored preferences.
  ASSERT_TRUE(h->completeRelaunch());
  EXPECT_TRUE(app::isOfficeModeEnabled);
  EXPECT_EQ(activityNames(), (std::vector<std::string>{"Push-ups", "Dance", "Stand up and stretch"}));
}

TEST_F(OfficeModeTest, DeclinedOfferChangesNothing) {
  start(settingsWithUnknownMembers());
  // Taken after the launch, so that the comparison below covers just what the click does.
  const std::optional<std::string> before = storedText();
  h->answerNextAlert(1);
  clickOfficeModeRow();
  // One message means the refusal ends the operation: no confirmation follows, and a single queued
  // answer is enough.
  EXPECT_EQ(alertMessages(), std::vector<std::string>{kOffer});
  EXPECT_EQ(storedText(), before);
  EXPECT_EQ(app::arrAllbreakActivities.size(), 2u);
  EXPECT_FALSE(app::isOfficeModeEnabled);
  EXPECT_EQ(storedState(), false);
}

// One activity with the flag is enough to skip the offer, so a single answer is queued. The stored
// text must then stay identical, not merely equal once parsed.
TEST_F(OfficeModeTest, AnOfficeFriendlyActivityGoesStraightToTheConfirmation) {
  json breaks = json::array({habitJson("Push-ups", 30), habitJson("Breathe", 20)});
  breaks[1]["isOfficeFriendly"] = true;
  const json settings = support::daySettings(json::array({habitJson("Water", 60)}), json::array(), breaks);
  start(settings);
  const std::optional<std::string> before = storedText();
  h->answerNextAlert(0);
  clickOfficeModeRow();
  EXPECT_EQ(alertMessages(), std::vector<std::string>{kEnabled});
  EXPECT_TRUE(app::isOfficeModeEnabled);
  EXPECT_EQ(storedText(), before);
}

TEST_F(OfficeModeTest, SettingsWithNowhereToAddTheActivitySaySoAndOfficeModeStaysOff) {
  // Both documents are derived from one: noList loses the member altogether, and notObjects gets
  // it back as an array of plain strings. Both carry the unknown member, which has to survive.
  json noList = support::daySettings(json::array({habitJson("Water", 60)}), json::array(), json::array());
  noList.erase("breakActivities");
  noList["futureMember"] = 7;
  json notObjects = noList;
  notObjects["breakActivities"] = json::array({"Push-ups"});
  // `settings` is a document or, as a json string, raw text for start(). `printed` is a part of a
  // console line to look for, or null when the case makes no demand on the console.
  struct Case {
    const char* what;
    json settings;
    // The text stored afterwards: nullopt when it stays exactly as it was.
    std::optional<std::string> storedAfter;
    const char* printed;
  };
  // The two documents are expected in pretty-printed form although nothing was added; the two raw
  // texts must come out untouched.
  const Case cases[] = {
      {"no break activities", noList, noList.dump(2), nullptr},
      {"break activities that are no objects", notObjects, notObjects.dump(2), nullptr},
      {"a stored text that is not JSON", json("{\"breakActivities\": ["), std::nullopt, "parse error"},
      {"a stored text that is no object", json("[1, 2]"), std::nullopt, nullptr},
  };
  // Each round launches afresh, which is why exactly two messages are expected every time and not
  // a growing list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.settings);
    const std::optional<std::string> before = storedText();
    // Counted after the launch, since the cases load different settings and the check is that the
    // click adds nothing.
    const size_t activities = app::arrAllbreakActivities.size();
    h->answerNextAlert(0);  // the offer
    h->answerNextAlert(0);  // what could not be done
    clickOfficeModeRow();
    EXPECT_EQ(alertMessages(), (std::vector<std::string>{kOffer, kNothingAdded}));
    EXPECT_FALSE(app::isOfficeModeEnabled);
    EXPECT_EQ(storedState(), false);
    EXPECT_EQ(app::arrAllbreakActivities.size(), activities);
    // Both branches are optionals, so a case without an expected text falls back to the one read
    // before the click.
    EXPECT_EQ(storedText(), c.storedAfter ? c.storedAfter : before);
    if (c.printed) {
      bool found = false;
      for (const std::string& line : h->console()) found = found || line.find(c.printed) != std::string::npos;
      EXPECT_TRUE(found) << "the console says why";
    }
  }
}

// Calls the adding step directly, without the row, so no alert needs an answer and its result can
// be checked.
TEST_F(OfficeModeTest, WithNothingStoredTheBundlesDocumentExtendedBecomesTheStoredSettings) {
  launchUsedBefore(
      {.start = "2024-01-01 12:00:00"}, json::object(), "2024-01-01 07:30:00",
      [](support::Harness& harness) { harness.defaults().remove(app::kUserdefaultsSelectedJson); });
  ASSERT_FALSE(storedText());
  // The expected document is built from the bundle's own file, so the test keeps holding when that
  // file's contents change, as long as it has a list of break activities.
  const json bundled = json::parse(
      h->host().files().contents(h->host().bundle().pathForResource("settings", "json").value()).value());
  bool added = false;
  onMain([&] { added = app::menuViewControllerObj()->addOfficeFriendlyActivityInSettings(); });
  EXPECT_TRUE(added);
  json expected = bundled;
  expected["breakActivities"].push_back(kAddedActivity);
  EXPECT_EQ(storedText(), expected.dump(2));
  EXPECT_EQ(app::arrAllbreakActivities.back().name, "Stand up and stretch");
}

TEST_F(OfficeModeTest, TextsComeFromTheInterfaceDocumentAndTheCheckMarkFollowsTheState) {
  start(settingsWithUnknownMembers());
  // The second button's text is a number on purpose: a value of the wrong type must give the
  // built-in caption, while the other three texts are taken from here.
  app::configjson["menuInfo"] = {{"noOfficeFriendlyActivityAlertText", "Add one?"},
                                 {"noOfficeFriendlyActivityButtonFirstText", "Yes"},
                                 {"noOfficeFriendlyActivityButtonSecondText", 2},
                                 {"officeModeEnabledSuccessfullyText", "On."}};
  // The menu's check mark, hidden while office mode is off.
  ui::View* mark = nullptr;
  onMain([&] {
    app::menuViewControllerObj()->reloadData();
    // The pointer is kept across both clicks, so the same view must change its state; the test
    // does not reload the menu in between.
    mark = app::menuViewControllerObj()->view()->findView("boxCheckMark");
  });
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->isHidden());

  h->answerNextAlert(0);
  h->answerNextAlert(0);
  clickOfficeModeRow();
  auto alerts = h->events("alert");
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0]["message"], "Add one?");
  EXPECT_EQ(alerts[0]["buttons"], json::array({"Yes", "No I'm a machine! I don't need breaks"}));
  EXPECT_EQ(alerts[1]["message"], "On.");
  EXPECT_FALSE(mark->isHidden());
  clickOfficeModeRow();
  EXPECT_TRUE(mark->isHidden());
}

}  // namespace
