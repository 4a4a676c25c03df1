#include "app/shared/launch_agent.h"

#include "platform/os/files.h"
#include "platform/os/host.h"
#include "platform/os/plist.h"

namespace app {

// The bundle id straight from the host (what mainAppBundelId() holds), so that every host of a
// test process gets its own.
std::string launchAgentPath() {
  os::Host& host = os::Host::current();
  return host.folders().launchAgents + "/" + host.bundle().identifier + ".plist";
}

os::Value launchAgentPropertyList(const std::string& bundleIdentifier, const std::string& bundlePath) {
  os::Value::Array arguments;
  for (const std::string& a : {std::string("/usr/bin/open"), std::string("-F"), std::string("-g"), bundlePath,
                               std::string("--args")})
    arguments.push_back(os::Value::string(a));
  return os::Value::dict({{"Label", os::Value::string(bundleIdentifier + ".plist")},
                          {"ProgramArguments", os::Value::array(std::move(arguments))},
                          {"KeepAlive", os::Value::boolean(true)}});
}

void createLaunchAgent() {
  os::Host& host = os::Host::current();
  os::FileSystem& files = host.files();
  const std::string path = launchAgentPath();
  if (!host.launchAgents().readsPropertyList()) {
    // The host's agent is its own (Linux: a systemd user unit); an earlier version's file goes.
    std::string error;
    if (files.fileExists(path) && !files.isDirectory(path) && !files.removeItem(path, &error))
      host.console().print(error);
    host.launchAgents().load(path, true);
    return;
  }
  const std::string folder = host.folders().launchAgents;
  // A failure shows in the write that follows.
  if (!files.fileExists(folder)) files.createDirectory(folder);
  const std::string xml =
      os::plistToXml(launchAgentPropertyList(host.bundle().identifier, host.bundle().path));
  host.console().print(files.writeAtomically(path, xml) ? "file has been created!"
                                                        : "unable to create the file");
  host.launchAgents().load(path, true);
}

void unloadLaunchAgent() { os::Host::current().launchAgents().unload(launchAgentPath(), true); }

void uninstallLaunchAgent() { os::Host::current().launchAgents().uninstall(launchAgentPath()); }

std::string shell(const std::string& launchPath, const std::vector<std::string>& arguments) {
  os::Processes::Result result = os::Host::current().processes().run(launchPath, arguments);
  if (!result.launched || !os::isValidUtf8(result.output)) return {};
  return result.output;
}

}  // namespace app
