/*
 * Supplies the built-in focus types, repairs a stored list and answers which type is running.
 * normalizedFocusTypes() works on its own copy and returns it, leaving arrFocusType alone; the
 * running-type lookups and saveFocusTypes() work on that shared list. A change to arrFocusType
 * reaches the user defaults only once saveFocusTypes() is called.
 */
#include "app/focus/focus_types.h"

#include <utility>

#include "platform/os/host.h"

namespace app {

focusTypeEntry defaultFocusType() {
  return focusTypeEntry{
      .name = kDefaultFocusTypeName,
      .color = kFocusTypeColor,
      .appsArray = std::vector<std::string>{},
      .urlsArray = std::vector<std::string>{},
      .isOn = false,
      .isAllowedAllApps = true,
      .isAllowedAllUrls = true,
      .isDefault = true,
  };
}

focusTypeEntry meetingsFocusType() {
  return focusTypeEntry{
      .name = kMeetingsFocusTypeName,
      .color = kFocusTypeColor,
      // Desktop entries: Teams' client, the second service's, Jitsi Meet's, then the browsers.
      .appsArray =
          std::vector<std::string>{
              "/usr/share/applications/teams-for-linux.desktop", kSecondMeetingApplication,
              "/usr/share/applications/org.jitsi.jitsi-meet.desktop",
              "/usr/share/applications/firefox-esr.desktop", "/usr/share/applications/google-chrome.desktop",
              "/usr/share/applications/chromium.desktop", "/usr/share/applications/firefox.desktop"},
      .urlsArray = std::vector<std::string>{kMeetingWebAddress},
      .isOn = false,
      .isAllowedAllApps = false,
      .isAllowedAllUrls = false,
      .isMeetings = true,
  };
}

std::vector<focusTypeEntry> normalizedFocusTypes(const std::optional<os::Value>& stored) {
  std::vector<focusTypeEntry> list;
  if (const os::Value::Array* entries = stored ? stored->asArray() : nullptr) {
    // An item that is no record cannot be a type: the user's types beside it are kept.
    for (const os::Value& v : *entries)
      if (const os::Value::Dict* d = v.asDict()) list.push_back(readFocusType(*d));
  }

  std::optional<size_t> defaultIndex;
  bool hasMeetings = false;
  for (size_t i = 0; i < list.size(); ++i) {
    focusTypeEntry& entry = list[i];
    entry.isOn = false;
    // A later marked entry replaces an earlier one here, so the last wins; the earlier ones stay
    // in the list as they are.
    if (entry.builtInDefault()) defaultIndex = i;
    if (entry.builtInMeetings()) hasMeetings = true;
  }
  if (!defaultIndex) {
    list.push_back(defaultFocusType());
  } else {
    // Moved out before its slot is erased, then put back at the end: A, default, B becomes A, B,
    // default. The name is set again, whatever the stored record called it, while its other
    // members are kept.
    focusTypeEntry entry = std::move(list[*defaultIndex]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*defaultIndex));
    entry.name = kDefaultFocusTypeName;
    list.push_back(std::move(entry));
  }
  // The default type is last by now, so the list is not empty and `end() - 1` points at it; the
  // new entry lands just before it.
  if (!hasMeetings) list.insert(list.end() - 1, meetingsFocusType());
  return list;
}

std::optional<size_t> runningFocusTypeIndex() {
  std::optional<size_t> running;
  // No early exit: if several types are on, the highest index is the answer.
  for (size_t i = 0; i < arrFocusType.size(); ++i)
    if (arrFocusType[i].on()) running = i;
  return running;
}

std::string runningFocusTypeName() {
  std::optional<size_t> running = runningFocusTypeIndex();
  return running ? arrFocusType[*running].name.value_or("") : std::string();
}

void saveFocusTypes() {
  os::Value::Array list;
  for (const focusTypeEntry& entry : arrFocusType) list.push_back(os::Value::dict(storedFocusType(entry)));
  os::Host::current().defaults().set(kUserdefaultsArrFocusTypes, os::Value::array(std::move(list)));
}

}  // namespace app
