#pragma once
// Which application a name stands for: one rule for the launcher of a habit's or activity's
// applications and for the rules that decide what may be in front.
//
// An application's key is its desktop entry's file name without ".desktop", lower-cased
// ("/usr/share/applications/org.gnome.Nautilus.desktop" -> "org.gnome.nautilus"). A window that
// matches no entry is keyed by its program name (its window class, else its executable),
// lower-cased.
//
// An entry of allowApps names the installed application that is, in this order (blanks around the
// entry do not count):
//  - for a path ("/..."): the one at that path, else, when the path's file is a desktop entry, the
//    one of that file's key (the same entry in another applications folder);
//  - for "<key>.desktop", the ending in any case: the one of that key;
//  - the one whose key, or whose id without ".desktop", is the entry lower-cased;
//  - the first whose name equals the entry ignoring case.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/host.h"

namespace app {

std::string applicationKey(const std::string& bundlePath);
std::string applicationName(const std::string& bundlePath);

// The installed application that `entry` names; nullopt for none.
std::optional<os::InstalledApplication> resolveApplication(
    std::string_view entry, const std::vector<os::InstalledApplication>& installed);

// The name a person knows the application of an entry by, as the desktop's menus show it: the
// Name of the installed application the entry names (resolveApplication), else the entry's file
// name without the extension.
std::string entryDisplayName(const std::string& entry,
                             const std::vector<os::InstalledApplication>& installed);

// The keys an entry lets in front: its installed application's, and the key it is written as
// (the entry lower-cased without a ".desktop" ending, of a path its file name), which a window
// without a desktop entry may have. None for an entry of blanks.
std::vector<std::string> allowedKeys(std::string_view entry,
                                     const std::vector<os::InstalledApplication>& installed);

// The key of a running application: its bundle's, else its program name's; nullopt when it has
// neither, and then no rule judges it.
std::optional<std::string> runningApplicationKey(const os::RunningApplication& application);
// The name a notification gives it: its desktop entry's Name (the workspace's localizedName of an
// application with a bundle; the entry's file name without the extension when that is empty),
// else its program name.
std::string runningApplicationName(const os::RunningApplication& application);

}  // namespace app
