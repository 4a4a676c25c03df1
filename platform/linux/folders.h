#pragma once
// The user's folders on Linux, after the XDG base directories. Each call reads the environment
// afresh; a relative or empty XDG variable is ignored, as the XDG rules say.
#include <string>

#include "platform/os/host.h"

namespace linuxhost {

// $HOME, else the password database's home, else "/".
std::string homeFolder();
// $XDG_DATA_HOME, else ~/.local/share.
std::string dataHome();
// $XDG_CONFIG_HOME, else ~/.config.
std::string configHome();
// The first "<dir>/applications" folder that exists of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share), else /usr/share/applications: where packages put the desktop
// entries of the system's applications.
std::string systemApplicationsFolder();
// $XDG_RUNTIME_DIR, else "" (no shared folder stands in for it).
std::string runtimeFolder();

// applicationSupport: the data home. launchAgents: "<config home>/LaunchAgents" — Linux has no
// such folder; an agent's path there only names it, as its systemd user unit is made from the file
// name and nothing is written there (launch_agents.h). applications: "<data home>/applications",
// where desktop entries live; systemApplications: systemApplicationsFolder().
os::Folders xdgFolders();

}  // namespace linuxhost
