#include "platform/linux/bridge/host_manifests.h"

#include "platform/linux/bridge/bridge_protocol.h"
#include "platform/linux/processes.h"
#include "platform/os/files.h"

namespace bridge {

namespace {

nlohmann::json manifestBase(const std::string& hostPath) {
  return {{"name", kHostName},
          {"description", "Quorvel's browser bridge"},
          {"path", hostPath},
          {"type", "stdio"}};
}

bool found(os::FileSystem& files, const std::string& profile, const std::vector<std::string>& programs) {
  if (files.isDirectory(profile)) return true;
  for (const std::string& program : programs)
    if (!linuxhost::findInPath(program).empty()) return true;
  return false;
}

}  // namespace

nlohmann::json chromiumHostManifest(const std::string& hostPath) {
  nlohmann::json m = manifestBase(hostPath);
  m["allowed_origins"] = {std::string("chrome-extension://") + kChromiumExtensionId + "/"};
  return m;
}

nlohmann::json firefoxHostManifest(const std::string& hostPath) {
  nlohmann::json m = manifestBase(hostPath);
  m["allowed_extensions"] = {kFirefoxExtensionId};
  return m;
}

ManifestResult installHostManifests(const std::string& hostPath, const std::string& home,
                                    const std::string& configHome) {
  struct Browser {
    std::string profile;
    std::string folder;
    std::vector<std::string> programs;
    nlohmann::json manifest;
  };
  const std::vector<Browser> browsers = {
      {configHome + "/chromium",
       configHome + "/chromium/NativeMessagingHosts",
       {"chromium", "chromium-browser"},
       chromiumHostManifest(hostPath)},
      {configHome + "/google-chrome",
       configHome + "/google-chrome/NativeMessagingHosts",
       {"google-chrome", "google-chrome-stable"},
       chromiumHostManifest(hostPath)},
      {home + "/.mozilla",
       home + "/.mozilla/native-messaging-hosts",
       {"firefox", "firefox-esr"},
       firefoxHostManifest(hostPath)},
  };
  os::FileSystem files;
  ManifestResult result;
  for (const Browser& b : browsers) {
    if (!found(files, b.profile, b.programs)) continue;
    const std::string path = b.folder + "/" + kHostName + ".json";
    const std::string text = b.manifest.dump(2) + "\n";
    std::string error;
    if (files.contents(path) != text &&
        !(files.createDirectory(b.folder, &error) && files.writeAtomically(path, text, &error))) {
      result.errors.push_back(path + ": " + error);
      continue;
    }
    result.written.push_back(path);
  }
  return result;
}

}  // namespace bridge
