#pragma once
// The allowed applications of a focus type, as desktop entries: each is kept as the full path the
// file dialog gave and shown by its name; its key (app_blocking.h) does not depend on the folder,
// so one application from the system's and the user's folder counts once.
//
// Promises:
//  - addApplications appends each chosen path whose key none of the list's entries (as they were
//    before this choice) has, in the chosen order, and says whether one was left out. Two chosen
//    together with one key, neither listed before, are both added.
//  - desktopEntryIconName: the "Icon" value of the "[Desktop Entry]" group (the unlocalised key),
//    trimmed; nullopt when there is none.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/image.h"

namespace app {

// True when a chosen application was already listed.
bool addApplications(std::vector<std::string>& list, const std::vector<std::string>& chosen);

std::optional<std::string> desktopEntryIconName(std::string_view desktopEntry);
// The icon of the entry at `path`: its icon-theme name (read through the host's files), none when
// it cannot be read or names none.
std::optional<ui::Image> applicationIcon(const std::string& path);

}  // namespace app
