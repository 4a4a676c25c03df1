// The application object's start-up: the first stage, up to the arrival of the interface texts.
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "app/focus/focus_block.h"
#include "app/focus/focus_types.h"
#include "platform/os/defaults.h"
#include "platform/os/plist.h"
#include "tests/app/shell/app_delegate_fixture.h"

namespace {

using app_delegate_test::AppDelegateTest;

// --- first stage -------------------------------------------------------------------------------

TEST_F(AppDelegateTest, TheResetShortcutIsControlCommandKWithTheModifiersHeldAtTheStart) {
  const std::pair<uint64_t, int64_t> cases[] = {
      {0, 0x1100},
      {ui::ModifierFlags::shift, 0x1300},
      {ui::ModifierFlags::option | ui::ModifierFlags::capsLock, 0x1900},
  };
  // Each mask is 0x1100 plus whatever the held keys add. Shift adds 0x200, giving 0x1300. Option
  // together with caps lock adds only 0x800, giving 0x1900, so one of those two held flags leaves
  // the mask unchanged. The held flags are set before launch() because the mask under test depends
  // on the keys that are down at the start.
  for (const auto& [held, mask] : cases) {
    SCOPED_TRACE(mask);
    machine("2024-03-04 10:00:00");
    h->host().setHeldModifierFlags(held);
    launch();
    // The stop chord is grabbed too, once the second stage has run.
    auto registered = h->platformOperations("hotKeyRegister");
    // Only registrations for key code 40 are kept, so the size check below also catches the
    // shortcut being registered twice.
    std::erase_if(registered, [](const sim::Event& e) { return e["keyCode"] != 40; });
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0]["keyCode"], 40);
    EXPECT_EQ(registered[0]["modifiers"], mask);
    ASSERT_TRUE(app::appdelegate());
    // The simulated press uses the same key and mask that were recorded, which shows that the
    // registration is live and not merely logged.
    EXPECT_TRUE(h->host().pressHotKey(40, static_cast<uint32_t>(mask)));
  }
}

// Each case stores a list, launches once and reads the list back from the defaults. The repair
// keeps the order of the ordinary records, adds a Meetings record if none carries that marker, and
// leaves the default record last under its fixed name.
TEST_F(AppDelegateTest, FirstStageRepairsTheFocusTypes) {
  // Every record starts with isOn true, so the check for false below proves that the launch
  // cleared the flag and did not just find it that way. The marker is an optional second flag,
  // either isDefault or isMeetings.
  auto entry = [](const char* name, const char* marker = nullptr) {
    os::Value::Dict d{{"name", os::Value::string(name)}, {"isOn", os::Value::boolean(true)}};
    if (marker) d[marker] = os::Value::boolean(true);
    return os::Value::dict(d);
  };
  struct Case {
    const char* what;
    // An empty optional leaves the key unset, which is a different case from a stored value of the
    // wrong shape.
    std::optional<os::Value> stored;
    std::vector<std::string> names;
  };
  const std::string def = app::kDefaultFocusTypeName;
  // In the last case D2 is the later of two defaults, so it leaves its place and comes back at the
  // end under the default name. D1 stays first although it is marked too, and Meetings goes in
  // just before the default: D1, A, Meetings, default. In the case before it, X is already last
  // and only its name changes, and Calls counts as the meetings record, so nothing is added.
  std::vector<Case> cases = {
      {"nothing stored", std::nullopt, {"Meetings", def}},
      {"not a list of records", os::Value::array({os::Value::string("x")}), {"Meetings", def}},
      {"default in the middle, no meetings",
       os::Value::array({entry("A"), entry("Mine", "isDefault"), entry("B")}),
       {"A", "B", "Meetings", def}},
      {"default last with meetings",
       os::Value::array({entry("Calls", "isMeetings"), entry("A"), entry("X", "isDefault")}),
       {"Calls", "A", def}},
      {"two defaults: the later one moves",
       os::Value::array({entry("D1", "isDefault"), entry("D2", "isDefault"), entry("A")}),
       {"D1", "A", "Meetings", def}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine("2024-01-01 12:00:00");
    usedBefore();
    if (c.stored) set(app::kUserdefaultsArrFocusTypes, *c.stored);
    launch();
    auto stored = h->defaults().array(app::kUserdefaultsArrFocusTypes);
    ASSERT_TRUE(stored);
    std::vector<std::string> names;
    for (const os::Value& v : *stored) {
      names.push_back(*v.find("name")->asString());
      // Comparing with an optional demands a real boolean false; a missing or mistyped flag would
      // fail as well.
      EXPECT_EQ(v.find("isOn")->asBool(), std::optional<bool>(false));
    }
    EXPECT_EQ(names, c.names);
    // The list in memory must match the stored one in length, since records are added during the
    // repair.
    EXPECT_EQ(app::arrFocusType.size(), c.names.size());
  }
}

// A list already in order is stored again as it was, byte for byte, members it cannot read
// included; a block's start changes its one flag.
TEST_F(AppDelegateTest, TheFocusTypesAreStoredAgainByteForByte) {
  auto texts = [](std::initializer_list<const char*> items) {
    os::Value::Array a;
    for (const char* s : items) a.push_back(os::Value::string(s));
    return os::Value::array(std::move(a));
  };
  // The list gives the repair nothing to do: one record is marked isMeetings, the default is last
  // under its own name, and every isOn is already false. The awkward parts are deliberate: a date
  // with a fraction of a second, members the other records lack, and a second record whose members
  // have the wrong kinds. The icon passes its length, 5, because a plain C string would stop at
  // the zero byte and lose it.
  os::Value::Array list{
      os::Value::dict({{"name", os::Value::string("Deep work")},
                       {"color", os::Value::string("#3C96D0")},
                       {"appsArray", texts({"/usr/share/applications/org.gnome.TextEditor.desktop"})},
                       {"urlsArray", texts({"docs.example.org"})},
                       {"isOn", os::Value::boolean(false)},
                       {"isAllowedAllApps", os::Value::boolean(false)},
                       {"isAllowedAllUrls", os::Value::boolean(false)},
                       {"schedule", os::Value::dict({{"from", os::Value::date(os::Date{1.7e9 + 0.25})}})},
                       {"icon", os::Value::data(std::string("\x89PNG\0", 5))}}),
      os::Value::dict(
          {{"name", os::Value::integer(7)},
           {"color", os::Value::real(1.5)},
           {"appsArray", os::Value::array({os::Value::string("/a.desktop"), os::Value::integer(3)})},
           {"urlsArray", os::Value::string("example.org")},
           {"isOn", os::Value::boolean(false)},
           {"isAllowedAllApps", os::Value::integer(1)},
           {"isDefault", os::Value::string("no")}}),
      os::Value::dict({{"name", os::Value::string("Calls")},
                       {"color", os::Value::string("D0963C")},
                       {"appsArray", texts({"/usr/share/applications/teams-for-linux.desktop"})},
                       {"urlsArray", texts({})},
                       {"isOn", os::Value::boolean(false)},
                       {"isAllowedAllApps", os::Value::boolean(false)},
                       {"isAllowedAllUrls", os::Value::boolean(false)},
                       {"isMeetings", os::Value::boolean(true)}}),
      os::Value::dict({{"name", os::Value::string(app::kDefaultFocusTypeName)},
                       {"color", os::Value::string("D0963C")},
                       {"appsArray", texts({})},
                       {"urlsArray", texts({})},
                       {"isOn", os::Value::boolean(false)},
                       {"isAllowedAllApps", os::Value::boolean(true)},
                       {"isAllowedAllUrls", os::Value::boolean(true)},
                       {"isDefault", os::Value::boolean(true)},
                       {"isMeetings", os::Value::boolean(false)}}),
  };
  // The flush has to come first, because the value is read back from the file on disk through a
  // separate store and not from the defaults in memory. The value found is encoded to binary again
  // so that it can be compared with the expected list encoded in the same way.
  auto storedBytes = [this] {
    h->defaults().flush();
    const auto onDisk = os::PlistFileDefaultsStore(h->host().defaultsPath()).load();
    auto found = onDisk.find(app::kUserdefaultsArrFocusTypes);
    return found != onDisk.end() ? os::plistToBinary(found->second) : std::string();
  };
  // Byte for byte; where they differ, the documents the bytes hold are shown, not the bytes.
  auto storedAs = [](const std::string& stored, const os::Value& expected) -> testing::AssertionResult {
    if (stored == os::plistToBinary(expected)) return testing::AssertionSuccess();
    // Decoding can fail, so the result is tested before it is printed as XML.
    std::optional<os::Value> decoded = os::plistFromBinary(stored);
    return testing::AssertionFailure()
           << "stored:\n"
           << (decoded ? os::plistToXml(*decoded) : "nothing readable\n") << "expected:\n"
           << os::plistToXml(expected);
  };
  // Today's routine done, so nothing covers the block's start.
  launchUsedBefore({.start = "2024-01-01 12:00:00"}, app_delegate_test::daySettings(), "2024-01-01 07:30:00",
                   [&list](support::Harness& m) {
                     m.defaults().set(app::kUserdefaultsArrFocusTypes, os::Value::array(list));
                   });
  // This first comparison covers the launch alone, before any block has touched the list.
  EXPECT_TRUE(storedAs(storedBytes(), os::Value::array(list)));

  // Index 1 is the second record, the one with an integer for a name and a string for its URLs.
  // Starting a block on it must turn its isOn to true and carry the mistyped members through
  // unchanged.
  onMain([] { app::focusBlock().start(1, 30, "", app::FocusStartPath::startScreen); });
  (*list[1].asDict())["isOn"] = os::Value::boolean(true);
  EXPECT_TRUE(storedAs(storedBytes(), os::Value::array(list)));
}

// The three stored preferences take different paths: the integer under office mode is replaced by
// a boolean, the valid reduced motion flag is read as it is, and the string under the Pomodoro key
// is left alone.
TEST_F(AppDelegateTest, FirstStageWritesMissingOrMistypedPreferencesAndFreshBlockPage) {
  machine("2024-01-01 12:00:00");
  usedBefore();
  set(app::kUserdefaultsOfficeModeEnabled, os::Value::integer(1));
  set(app::kUserdefaultsReducedMotion, os::Value::boolean(true));
  set(app::kUserdefaultsPomodoroModeEnabled, os::Value::string("yes"));
  // The statistics file already has a header and one row, so the launch must neither recreate it
  // nor add to its rows.
  ASSERT_TRUE(h->writeFile(h->statisticsPath(), std::string(app::kStatisticsCsvHeader) + "\nrow\n"));
  // Stale content under the page's real name shows that the launch overwrites an existing copy and
  // does not only fill in a missing one.
  ASSERT_TRUE(h->writeFile(h->appSupportFolder() + "/qvrl-focus.html", "old page"));
  launch();

  // The stored integer 1 is not taken as true: the preference falls back to false, both in the
  // defaults and in the variable checked next.
  EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsOfficeModeEnabled), std::optional<bool>(false));
  EXPECT_FALSE(app::isOfficeModeEnabled);
  EXPECT_TRUE(app::kIsReducedMotion);
  EXPECT_EQ(h->defaults().boolean(app::kUserdefaultsPromptToRememberHabit), std::optional<bool>(true));
  // Another kind under the Pomodoro key stays.
  EXPECT_EQ(h->defaults().string(app::kUserdefaultsPomodoroModeEnabled), std::optional<std::string>("yes"));
  EXPECT_TRUE(h->defaults().date(app::kUserdefaultsFirstRunDate));

  EXPECT_EQ(h->statisticsRows(), std::vector<std::string>{"row"});
  for (const char* file : {"qvrl-focus.html", "qvrl-focus.js", "qvrl-focus.css", "logo.png"}) {
    auto copy = h->host().files().contents(h->appSupportFolder() + "/" + file);
    auto bundled = h->host().files().contents(std::string(QUORVEL_RESOURCES_DIR) + "/block_page/" + file);
    // Both reads are checked before they are dereferenced, and the file name is printed to tell
    // which of the four failed.
    ASSERT_TRUE(copy && bundled) << file;
    EXPECT_EQ(*copy, *bundled) << file;
  }
  // Calling rfind with position 0 can only match at the very start, so this is a test for the
  // prefix.
  EXPECT_EQ(app::blockWebUrlString.rfind("file://", 0), 0u);
  EXPECT_NE(app::blockWebUrlString.find("qvrl-focus.html"), std::string::npos);
}

TEST_F(AppDelegateTest, StatusButtonHasNoActionUntilTheTextsHaveArrived) {
  machine("2024-01-01 12:00:00");
  usedBefore();
  // Requests must be held before the launch; otherwise the texts could be answered before the
  // waiting state is looked at.
  h->host().setHoldRequests(true);
  launch();
  ASSERT_TRUE(app::appdelegate());
  EXPECT_FALSE(app::appdelegate()->statusbutton->hasAction());
  EXPECT_EQ(app::currentState, app::CURRENTSTATE::_NOTHING_);
  EXPECT_EQ(timers(app::kSchedulerTimerLabel), 0u);

  // Exactly one request is waiting, which is why index 0 below is certain to be the one for the
  // texts.
  ASSERT_EQ(h->host().pendingRequests().size(), 1u);
  // The answer carries no response, only an error. Start-up still has to go on, so a failed
  // download gives the button its action and starts the scheduler just the same.
  h->host().answer(0, os::HttpResult{std::nullopt, std::string("offline")});
  // Advancing by zero lets work that is already due run without moving the clock.
  h->advance(0);
  EXPECT_EQ(app::appdelegate()->statusbutton->actionName(), "togglePopover:");
  EXPECT_EQ(timers(app::kSchedulerTimerLabel), 1u);
  EXPECT_EQ(stdoutCount("response mila"), 1);
}

}  // namespace
