// The stored focus-type list as start-up repairs it, and the built-in types it adds.
#include "app/focus/focus_types.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/os/value.h"

namespace app {
namespace {

// Passes stored focus-type lists through normalizedFocusTypes and checks the repaired list that
// comes back. entry builds a stored record that is switched on and may carry one marker, and names
// reduces a result to its order of names. Markers, not names, decide which record is the default
// or a meeting type. The later tests turn entries back into dictionaries with storedFocusType, to
// see that nothing of a user's type is lost and that the added types are complete.
os::Value entry(const char* name, const char* marker = nullptr) {
  os::Value::Dict d{{"name", os::Value::string(name)},
                    {"isOn", os::Value::boolean(true)},
                    {"color", os::Value::string("112233")}};
  if (marker) d[marker] = os::Value::boolean(true);
  return os::Value::dict(d);
}

// An entry without a name appears as "?", so it fails the comparison visibly and does not shift
// the others.
std::vector<std::string> names(const std::vector<focusTypeEntry>& list) {
  std::vector<std::string> out;
  for (const focusTypeEntry& e : list) out.push_back(e.name.value_or("?"));
  return out;
}

// Whatever was stored, the list ends with the default under its built-in name. A meeting type is
// added just before it when no record carries that marker; an existing one keeps its own name and
// place.
TEST(FocusTypes, TheStoredListComesBackWithTheDefaultLastAndAMeetingType) {
  const std::string def = kDefaultFocusTypeName;
  struct Case {
    const char* what;
    std::optional<os::Value> stored;
    std::vector<std::string> names;
  };
  // With D1 and D2 both marked, D2 becomes the default, moves to the end and takes the built-in
  // name, while D1 stays where it was as an ordinary type. The integer 1 is not a Boolean, so X
  // stays an ordinary type as well, and a new default is added after it.
  const std::vector<Case> cases = {
      {"nothing stored", std::nullopt, {"Meetings", def}},
      {"not a list", os::Value::string("Deep work"), {"Meetings", def}},
      // An item that is no record is left out, not the user's types beside it.
      {"a list holding a non-record",
       os::Value::array({entry("A"), os::Value::integer(1), entry("B", "isDefault"), os::Value::string("x")}),
       {"A", "Meetings", def}},
      {"an empty list", os::Value::array(), {"Meetings", def}},
      {"the default first under another name",
       os::Value::array({entry("Anything goes", "isDefault"), entry("A"), entry("B")}),
       {"A", "B", "Meetings", def}},
      {"a meeting type and no default",
       os::Value::array({entry("Calls", "isMeetings"), entry("A")}),
       {"Calls", "A", def}},
      {"the default last, renamed in place",
       os::Value::array({entry("A"), entry("Calls", "isMeetings"), entry("Mine", "isDefault")}),
       {"A", "Calls", def}},
      {"two defaults: the later one is the default",
       os::Value::array({entry("D1", "isDefault"), entry("D2", "isDefault"), entry("A")}),
       {"D1", "A", "Meetings", def}},
      // Only a Boolean true marks a type.
      {"a marker that is no Boolean",
       os::Value::array(
           {os::Value::dict({{"name", os::Value::string("X")}, {"isDefault", os::Value::integer(1)}})}),
       {"X", "Meetings", def}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<focusTypeEntry> list = normalizedFocusTypes(c.stored);
    EXPECT_EQ(names(list), c.names);
    // entry stores its records as switched on, so this shows that the repair switches them off. X
    // was stored without the member and has to come back as false too.
    for (const focusTypeEntry& e : list) EXPECT_EQ(e.isOn, false);
  }
}

TEST(FocusTypes, TheUsersOwnTypesKeepEveryMember) {
  // "note" stands for a member the program has no use for here; it must survive the way through
  // the typed entry and back.
  os::Value::Dict own{{"name", os::Value::string("Deep work")},
                      {"color", os::Value::string("#3C96D0")},
                      {"appsArray", os::Value::array({os::Value::string("/Applications/Editor.app")})},
                      {"urlsArray", os::Value::array({os::Value::string("docs.example.org")})},
                      {"isOn", os::Value::boolean(true)},
                      {"isAllowedAllApps", os::Value::boolean(false)},
                      {"isAllowedAllUrls", os::Value::boolean(false)},
                      {"note", os::Value::string("kept as it is")}};
  const std::vector<focusTypeEntry> list = normalizedFocusTypes(os::Value::array({os::Value::dict(own)}));
  // The user's type comes first, followed by the added meeting type and the default.
  ASSERT_EQ(list.size(), 3u);
  // The switch is the one permitted difference. The whole dictionaries are compared, so an added
  // member would fail the test just as a lost one would.
  own["isOn"] = os::Value::boolean(false);
  EXPECT_EQ(storedFocusType(list[0]), own);
}

// Both built-in types are stored with every member a type holds, so every reader finds its key.
TEST(FocusTypes, TheBuiltInTypesHoldEveryMember) {
  const std::vector<focusTypeEntry> list = normalizedFocusTypes(std::nullopt);
  ASSERT_EQ(list.size(), 2u);
  const os::Value::Dict meetings = storedFocusType(list[0]);
  const os::Value::Dict def = storedFocusType(list[1]);
  for (const os::Value::Dict* e : {&meetings, &def}) {
    for (const char* key :
         {"name", "color", "appsArray", "urlsArray", "isOn", "isAllowedAllApps", "isAllowedAllUrls"})
      EXPECT_TRUE(e->count(key)) << key;
    EXPECT_EQ(e->at("color"), os::Value::string("D0963C"));
  }
  // The default allows all applications and addresses, so its application list can be empty. The
  // meeting type allows neither in general and therefore needs the lists checked below.
  EXPECT_EQ(def.at("isAllowedAllApps"), os::Value::boolean(true));
  EXPECT_EQ(def.at("isAllowedAllUrls"), os::Value::boolean(true));
  EXPECT_EQ(def.at("appsArray"), os::Value::array());
  EXPECT_EQ(def.at("isDefault"), os::Value::boolean(true));
  // Each built-in type carries its own marker and not the other's, so the next repair recognises
  // both and adds no second copy.
  EXPECT_FALSE(def.count("isMeetings"));
  EXPECT_EQ(meetings.at("isAllowedAllApps"), os::Value::boolean(false));
  EXPECT_EQ(meetings.at("isAllowedAllUrls"), os::Value::boolean(false));
  EXPECT_EQ(meetings.at("isMeetings"), os::Value::boolean(true));
  EXPECT_FALSE(meetings.count("isDefault"));
  const os::Value::Array* apps = meetings.at("appsArray").asArray();
  // The pointer is null if the member is not an array, and the size is checked before the items
  // are indexed, so a wrong list ends the test cleanly.
  ASSERT_TRUE(apps);
  ASSERT_EQ(apps->size(), 7u);
  EXPECT_EQ((*apps)[0], os::Value::string("/usr/share/applications/teams-for-linux.desktop"));
  EXPECT_EQ((*apps)[2], os::Value::string("/usr/share/applications/org.jitsi.jitsi-meet.desktop"));
  EXPECT_EQ((*apps)[3], os::Value::string("/usr/share/applications/firefox-esr.desktop"))
      << "Debian's Firefox";
  const os::Value::Array* urls = meetings.at("urlsArray").asArray();
  ASSERT_TRUE(urls);
  ASSERT_EQ(urls->size(), 1u);
  // rfind with position 0 can match only at the very start, so a result of 0 means that the text
  // begins with this prefix.
  EXPECT_EQ((*urls)[0].asString()->rfind("http://", 0), 0u) << "a plain, unencrypted address";
}

}  // namespace
}  // namespace app
