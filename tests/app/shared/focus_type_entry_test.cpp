// A focus type read from its stored record and written back: the members it reads, and what it
// keeps of a record it cannot read whole.
#include "app/shared/focus_type_entry.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/plist.h"
#include "platform/os/value.h"

namespace app {
namespace {

using Texts = std::vector<std::string>;

os::Value texts(std::initializer_list<const char*> items) {
  os::Value::Array a;
  for (const char* s : items) a.push_back(os::Value::string(s));
  return os::Value::array(std::move(a));
}

// Has each member the entry reads except isDefault and isMeetings, which an ordinary record lacks;
// tests add them where they matter.
os::Value::Dict fullRecord() {
  return {{"name", os::Value::string("Deep work")},
          {"color", os::Value::string("#3C96D0")},
          {"appsArray", texts({"/usr/share/applications/org.gnome.TextEditor.desktop"})},
          {"urlsArray", texts({"docs.example.org", "*.wiki"})},
          {"isOn", os::Value::boolean(true)},
          {"isAllowedAllApps", os::Value::boolean(false)},
          {"isAllowedAllUrls", os::Value::boolean(false)}};
}

// Reading and writing must lose nothing. What readFocusType cannot take into a member of its own
// it has to carry along, or saving one focus type would destroy data stored by another version.
TEST(FocusTypeEntry, EveryStoredRecordIsWrittenBackAsItWasRead) {
  struct Case {
    const char* what;
    os::Value::Dict stored;
  };
  os::Value::Dict newer = fullRecord();
  // The length is given because the bytes contain a zero; built from the pointer alone, the string
  // would end after four of them.
  newer["icon"] = os::Value::data(std::string("\x89PNG\0\x01", 6));
  // A nested value must come back whole too, with its inner array and date.
  newer["schedule"] = os::Value::dict(
      {{"days", os::Value::array({os::Value::integer(1)})}, {"from", os::Value::date(os::Date{1.7e9})}});
  newer["weight"] = os::Value::real(0.5);
  const Case cases[] = {
      {"every member", fullRecord()},
      {"the default type",
       [] {
         // A stored false is written back as false and not left out, so false and missing stay two
         // different states.
         os::Value::Dict d = fullRecord();
         d["isDefault"] = os::Value::boolean(true);
         d["isMeetings"] = os::Value::boolean(false);
         return d;
       }()},
      {"nothing", {}},
      {"a name alone", {{"name", os::Value::string("Reading")}}},
      {"members a newer version stores", newer},
      {"every member of another kind",
       {{"name", os::Value::integer(3)},
        {"color", os::Value::integer(0xD0963C)},
        {"appsArray", os::Value::array({os::Value::string("/a.desktop"), os::Value::integer(3)})},
        {"urlsArray", os::Value::string("example.org")},
        {"isOn", os::Value::string("true")},
        {"isAllowedAllApps", os::Value::integer(1)},
        {"isAllowedAllUrls", os::Value::real(1.0)},
        {"isDefault", os::Value::dict()},
        {"isMeetings", os::Value::array()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const os::Value::Dict written = storedFocusType(readFocusType(c.stored));
    EXPECT_EQ(written, c.stored);
    // The encoded records are compared as well, so what would reach the disk is the same and not
    // merely equal as values.
    EXPECT_EQ(os::plistToBinary(os::Value::dict(written)), os::plistToBinary(os::Value::dict(c.stored)));
  }
}

TEST(FocusTypeEntry, AMemberReadsOnlyFromAValueOfItsOwnKind) {
  // The members not named in the expected entry count too: isDefault and isMeetings stay unset
  // rather than false, and otherMembers stays empty because everything was read.
  const focusTypeEntry read = readFocusType(fullRecord());
  EXPECT_EQ(read, (focusTypeEntry{.name = "Deep work",
                                  .color = "#3C96D0",
                                  .appsArray = Texts{"/usr/share/applications/org.gnome.TextEditor.desktop"},
                                  .urlsArray = Texts{"docs.example.org", "*.wiki"},
                                  .isOn = true,
                                  .isAllowedAllApps = false,
                                  .isAllowedAllUrls = false}));

  // No conversion takes place: the integer 1 is not true, and one integer among the texts makes
  // the whole array unreadable, so "/a.desktop" is not read on its own.
  const os::Value::Dict odd{
      {"name", os::Value::integer(3)},
      {"appsArray", os::Value::array({os::Value::string("/a.desktop"), os::Value::integer(3)})},
      {"isOn", os::Value::integer(1)},
      {"note", os::Value::string("a newer version's")}};
  const focusTypeEntry kept = readFocusType(odd);
  EXPECT_EQ(kept, focusTypeEntry{.otherMembers = odd}) << "nothing read, everything kept";
}

TEST(FocusTypeEntry, AMemberSetReplacesWhatWasKeptAndAnEmptyOneWritesNothing) {
  // The name and the apps are of the wrong kind and are only carried along, isDefault is read into
  // its member, and the note is unknown.
  focusTypeEntry type = readFocusType({{"name", os::Value::integer(3)},
                                       {"appsArray", os::Value::string("/a.desktop")},
                                       {"isDefault", os::Value::boolean(true)},
                                       {"note", os::Value::string("kept")}});
  // From here a new value stands against a kept one of the same key. The new one must win when
  // writing, or the integer 3 would come back as the name.
  type.name = "Reading";
  type.appsArray = Texts{"/b.desktop"};
  // Emptying a member that had been read removes its key from the record; it is not written as
  // false.
  type.isDefault.reset();
  // The record had no such key. A member set to false is still a set member and is written.
  type.isOn = false;
  EXPECT_EQ(storedFocusType(type), (os::Value::Dict{{"name", os::Value::string("Reading")},
                                                    {"appsArray", texts({"/b.desktop"})},
                                                    {"isOn", os::Value::boolean(false)},
                                                    {"note", os::Value::string("kept")}}));
}

}  // namespace
}  // namespace app
