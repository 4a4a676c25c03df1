#include "app/focus/focus_types.h"

#include <initializer_list>
#include <utility>

#include "platform/os/host.h"

namespace app {

namespace {

os::Value stringList(std::initializer_list<const char*> items) {
  os::Value::Array a;
  for (const char* s : items) a.push_back(os::Value::string(s));
  return os::Value::array(std::move(a));
}

}  // namespace

focusTypeEntry defaultFocusType() {
  return focusTypeEntry{
      {"name", os::Value::string(kDefaultFocusTypeName)},
      {"color", os::Value::string(kFocusTypeColor)},
      {"appsArray", os::Value::array()},
      {"urlsArray", os::Value::array()},
      {"isOn", os::Value::boolean(false)},
      {"isAllowedAllApps", os::Value::boolean(true)},
      {"isAllowedAllUrls", os::Value::boolean(true)},
      {"isDefault", os::Value::boolean(true)},
  };
}

focusTypeEntry meetingsFocusType() {
  return focusTypeEntry{
      {"name", os::Value::string(kMeetingsFocusTypeName)},
      {"color", os::Value::string(kFocusTypeColor)},
      // Desktop entries: Teams' client, the second service's, Jitsi Meet's, then the browsers.
      {"appsArray",
       stringList({"/usr/share/applications/teams-for-linux.desktop", kSecondMeetingApplication,
                   "/usr/share/applications/org.jitsi.jitsi-meet.desktop",
                   "/usr/share/applications/firefox-esr.desktop",
                   "/usr/share/applications/google-chrome.desktop",
                   "/usr/share/applications/chromium.desktop", "/usr/share/applications/firefox.desktop"})},
      {"urlsArray", stringList({kMeetingWebAddress})},
      {"isOn", os::Value::boolean(false)},
      {"isAllowedAllApps", os::Value::boolean(false)},
      {"isAllowedAllUrls", os::Value::boolean(false)},
      {"isMeetings", os::Value::boolean(true)},
  };
}

std::vector<focusTypeEntry> normalizedFocusTypes(const std::optional<os::Value>& stored) {
  std::vector<focusTypeEntry> list;
  if (const os::Value::Array* entries = stored ? stored->asArray() : nullptr) {
    for (const os::Value& v : *entries) {
      const os::Value::Dict* d = v.asDict();
      if (!d) {
        list.clear();
        break;
      }
      list.push_back(*d);
    }
  }

  std::optional<size_t> defaultIndex;
  bool hasMeetings = false;
  for (size_t i = 0; i < list.size(); ++i) {
    focusTypeEntry& entry = list[i];
    entry["isOn"] = os::Value::boolean(false);
    if (isTrueIn(entry, "isDefault")) defaultIndex = i;
    if (isTrueIn(entry, "isMeetings")) hasMeetings = true;
  }
  if (!defaultIndex) {
    list.push_back(defaultFocusType());
  } else {
    focusTypeEntry entry = std::move(list[*defaultIndex]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(*defaultIndex));
    entry["name"] = os::Value::string(kDefaultFocusTypeName);
    list.push_back(std::move(entry));
  }
  if (!hasMeetings) list.insert(list.end() - 1, meetingsFocusType());
  return list;
}

std::optional<size_t> runningFocusTypeIndex() {
  std::optional<size_t> running;
  for (size_t i = 0; i < arrFocusType.size(); ++i)
    if (isTrueIn(arrFocusType[i], "isOn")) running = i;
  return running;
}

std::string runningFocusTypeName() {
  std::optional<size_t> running = runningFocusTypeIndex();
  const std::string* name = running ? focusTypeName(arrFocusType[*running]) : nullptr;
  return name ? *name : std::string();
}

void saveFocusTypes() {
  os::Value::Array list;
  for (const focusTypeEntry& entry : arrFocusType) list.push_back(os::Value::dict(entry));
  os::Host::current().defaults().set(kUserdefaultsArrFocusTypes, os::Value::array(std::move(list)));
}

std::vector<std::string> stringListIn(const focusTypeEntry& entry, const char* key) {
  std::vector<std::string> out;
  auto found = entry.find(key);
  const os::Value::Array* items = found != entry.end() ? found->second.asArray() : nullptr;
  if (!items) return out;
  for (const os::Value& item : *items) {
    const std::string* s = item.asString();
    if (!s) return {};
    out.push_back(*s);
  }
  return out;
}

}  // namespace app
