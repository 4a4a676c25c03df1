#pragma once
// The focus types: the built-in records, the repair of the stored list at start-up, which type is
// running, and the one way the list is saved.
//
// Promises (main queue only):
//  - normalizedFocusTypes: a stored value that is not a list counts as an empty list, and an item
//    of the list that is not a record is left out (the records beside it are kept); every entry
//    comes back off; the default type (the last entry marked "isDefault", else a
//    new one) is last and named kDefaultFocusTypeName; a meeting type (marked "isMeetings")
//    exists, a new one standing just before the default type. Other entries keep their order
//    and their members.
//  - The running type is the last entry whose "isOn" is the Boolean true.
//  - saveFocusTypes writes the whole list, "isOn" flags included, under
//    kUserdefaultsArrFocusTypes.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/shared/build_settings.h"
#include "app/shared/state.h"
#include "platform/os/value.h"

namespace app {

inline constexpr const char* kDefaultFocusTypeName = "Complete anarchy! Block nothing \U0001F62C";
inline constexpr const char* kMeetingsFocusTypeName = "Meetings";
inline constexpr const char* kFocusTypeColor = "D0963C";
// The second video-meeting client (its bundle is named by its domain) and the meeting web service
// are build settings.
inline constexpr const char* kSecondMeetingApplication = build_settings::kMeetingsSecondApplication;
inline constexpr const char* kMeetingWebAddress = build_settings::kMeetingsWebAddress;

// The two types start-up guarantees, with every member a type holds.
focusTypeEntry defaultFocusType();
focusTypeEntry meetingsFocusType();

std::vector<focusTypeEntry> normalizedFocusTypes(const std::optional<os::Value>& stored);

// The index of the running type in arrFocusType, if one is on.
std::optional<size_t> runningFocusTypeIndex();
// The running type's name: "" when none is on or its name is no text.
std::string runningFocusTypeName();

void saveFocusTypes();

}  // namespace app
