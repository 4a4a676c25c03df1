/*
 * Works out names, places and field values for entries in the list of focus types. Only
 * prepareForNewType changes the list it is given; the others return a result and leave inserting
 * or storing it to the caller.
 */
#include "app/preferences/focus_type_rules.h"

#include "app/focus/focus_types.h"
#include "app/shared/state.h"
#include "app/shared/text_utils.h"

namespace app {

bool isFocusNameAvailable(const std::vector<focusTypeEntry>& types, const std::string& newName,
                          std::optional<size_t> skip) {
  for (size_t i = 0; i < types.size(); ++i) {
    if (skip && *skip == i) continue;
    const std::optional<std::string>& name = types[i].name;
    if (name && equalLowerCased(*name, newName)) return false;
  }
  return true;
}

std::string duplicateName(const std::vector<focusTypeEntry>& types, const std::string& base) {
  // Ends by itself, since each entry can block only one candidate: three entries need at most four
  // tries. The base is not parsed for a number, so duplicating "Work 1" gives "Work 1 1".
  for (size_t n = 1;; ++n) {
    std::string candidate = base + " " + std::to_string(n);
    if (isFocusNameAvailable(types, candidate)) return candidate;
  }
}

focusTypeEntry duplicateFocusType(const std::vector<focusTypeEntry>& types, const focusTypeEntry& original) {
  focusTypeEntry copy = original;
  // Cleared, not set to false, because duplicateIndex tests only whether isDefault is present.
  copy.isDefault.reset();
  copy.isMeetings.reset();
  copy.name = duplicateName(types, original.name.value_or(""));
  copy.isOn = false;
  return copy;
}

size_t duplicateIndex(size_t row, const focusTypeEntry& original) {
  // A Boolean marker, whatever its value, as the duplicate drops it.
  return original.isDefault ? row : row + 1;
}

FocusTypeRemoval removalRefusal(const focusTypeEntry& type) {
  // Tested before the running state, so a built-in type that is running reports builtIn.
  if (type.builtInDefault() || type.builtInMeetings()) return FocusTypeRemoval::builtIn;
  if (type.on()) return FocusTypeRemoval::running;
  return FocusTypeRemoval::allowed;
}

focusTypeEntry newFocusType(const std::string& name, const std::string& color) {
  return focusTypeEntry{
      .name = name,
      .color = color,
      .appsArray = std::vector<std::string>{},
      .urlsArray = std::vector<std::string>{},
      .isOn = false,
      .isAllowedAllApps = true,
      .isAllowedAllUrls = true,
  };
}

size_t prepareForNewType(std::vector<focusTypeEntry>& types) {
  // The rest of the program relies on the default type standing last.
  if (types.empty()) types.push_back(defaultFocusType());
  // The last entry's index: inserting there pushes that entry down. Three entries give 2; an empty
  // list, just refilled with one, gives 0.
  return types.size() - 1;
}

os::Value stringArray(const std::vector<std::string>& list) {
  os::Value::Array out;
  out.reserve(list.size());
  for (const std::string& s : list) out.push_back(os::Value::string(s));
  return os::Value::array(std::move(out));
}

}  // namespace app
