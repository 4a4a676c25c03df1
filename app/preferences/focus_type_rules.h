#pragma once
// The rules of the Focus tab and the focus type sheet, apart from any screen: names unique when
// lower-cased, the duplicate's name and place, which types may be removed, where a new type goes.
//
// Promises:
//  - Names compare lower-cased (Unicode) and in canonical form; nothing is trimmed; entries
//    without a text name are skipped; `skip` leaves out the entry being edited.
//  - duplicateName: the first "<name> n" (n = 1, 2, ...) that no entry holds.
//  - duplicateFocusType: a copy without "isDefault" or "isMeetings", "isOn" false, the new name.
//    duplicateIndex: right after the row, or at the row itself for the default type (so the
//    default type stays last).
//  - removalRefusal: the default and the meetings type are never removed, the running type not
//    while it runs.
//  - prepareForNewType: an empty list gets the default type back first (a new type always goes
//    just before the default type); returns the index for the new type, never below zero.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/shared/state_list.h"

namespace app {

bool isFocusNameAvailable(const std::vector<focusTypeEntry>& types, const std::string& newName,
                          std::optional<size_t> skip = std::nullopt);

std::string duplicateName(const std::vector<focusTypeEntry>& types, const std::string& base);

focusTypeEntry duplicateFocusType(const std::vector<focusTypeEntry>& types, const focusTypeEntry& original);
size_t duplicateIndex(size_t row, const focusTypeEntry& original);

enum class FocusTypeRemoval { allowed, builtIn, running };
FocusTypeRemoval removalRefusal(const focusTypeEntry& type);

// A new type as the sheet makes it: the name as typed, the colour text, every application and
// web site allowed, two empty lists, off.
focusTypeEntry newFocusType(const std::string& name, const std::string& color);

size_t prepareForNewType(std::vector<focusTypeEntry>& types);

os::Value stringArray(const std::vector<std::string>& list);

}  // namespace app
