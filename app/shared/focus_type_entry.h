#pragma once
// A focus type as a record, and its reading from and writing to the stored list
// (kUserdefaultsArrFocusTypes): the one place that knows the stored key of each member.
//
// Promises (any thread; the record is a plain value):
//  - A member reads only from a value of its own kind (a text, a Boolean, a list of texts alone);
//    a value that is missing or of another kind leaves it empty (nullopt).
//  - storedFocusType(readFocusType(d)) == d for every stored record d: what the record cannot hold
//    (a member under a key it does not know, a value of another kind under a key it does) is kept
//    in `otherMembers` and written back as it was read.
//  - A member that holds a value is written under its key and replaces what `otherMembers` kept
//    there; an empty member writes nothing, so a record read without "isDefault" is stored without.
#include <optional>
#include <string>
#include <vector>

#include "platform/os/value.h"

namespace app {

// Readers take a missing value as empty: "" for a text, black for the colour, no items, and false
// for a flag, which they read through its reading at the end (on(), ...).
struct focusTypeEntry {
  std::optional<std::string> name;
  // Six hexadecimal digits, red, green then blue; readers skip a leading "#".
  std::optional<std::string> color;
  std::optional<std::vector<std::string>> appsArray;
  std::optional<std::vector<std::string>> urlsArray;
  std::optional<bool> isOn;
  std::optional<bool> isAllowedAllApps;
  std::optional<bool> isAllowedAllUrls;
  // Present only on the built-in types.
  std::optional<bool> isDefault;
  std::optional<bool> isMeetings;
  os::Value::Dict otherMembers;

  // The flags as readers take them; the members tell a missing flag apart, for the writing.
  bool on() const { return isOn.value_or(false); }
  bool allowsAllApps() const { return isAllowedAllApps.value_or(false); }
  bool allowsAllUrls() const { return isAllowedAllUrls.value_or(false); }
  bool builtInDefault() const { return isDefault.value_or(false); }
  bool builtInMeetings() const { return isMeetings.value_or(false); }
  bool operator==(const focusTypeEntry&) const = default;
};

focusTypeEntry readFocusType(const os::Value::Dict& stored);
os::Value::Dict storedFocusType(const focusTypeEntry& type);

}  // namespace app
