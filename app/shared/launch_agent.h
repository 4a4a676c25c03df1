#pragma once
// The launch agent that starts the application at login and keeps it running: a property list
// "<bundle id>.plist" in the host's launch-agents folder with exactly Label (the bundle id plus
// ".plist"), ProgramArguments ("/usr/bin/open" "-F" "-g" <bundle path> "--args") and KeepAlive
// (true), written as XML atomically over whatever was there, then loaded persistently through the
// host. Quitting and uninstalling unload it persistently; the file stays, unless the host removes it
// on uninstalling (Linux: the systemd user unit). Nothing here
// fails its caller: what goes wrong is printed on the console.
#include <string>
#include <vector>

#include "platform/os/value.h"

namespace app {

// The agent's file, built the same way for every load and unload.
std::string launchAgentPath();
os::Value launchAgentPropertyList(const std::string& bundleIdentifier, const std::string& bundlePath);

// Writes the property list ("file has been created!" / "unable to create the file" on the
// console), then loads it persistently whatever the write's outcome. On a host whose agent is not
// the property list (Linux) nothing is written: a regular file left at the path by an earlier
// version is removed, and the agent is loaded by that name.
void createLaunchAgent();
// Unloads the agent persistently (it stays unloaded across logins until the next start).
void unloadLaunchAgent();
// Uninstalling: unloaded persistently, and removed on a host where it would outlive the program.
void uninstallLaunchAgent();

// Runs the program with the arguments (no shell), waits until it ends and returns its standard
// output as UTF-8 text ("" when it could not start or wrote something else). Standard error is
// not redirected; the exit status is not read.
std::string shell(const std::string& launchPath, const std::vector<std::string>& arguments);

}  // namespace app
