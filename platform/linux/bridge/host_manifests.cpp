/*
 * Builds each browser's native-messaging manifest and puts it in place under the user's folders.
 * Both forms share one base and differ in how they name the permitted extension; installing
 * compares the text with what is on disk before it writes, and one browser's failure does not stop
 * the next.
 */
#include "platform/linux/bridge/host_manifests.h"

#include "platform/linux/bridge/bridge_protocol.h"
#include "platform/os/files.h"

namespace bridge {

namespace {

nlohmann::json manifestBase(const std::string& hostPath) {
  return {{"name", kHostName},
          {"description", "Quorvel's browser bridge"},
          {"path", hostPath},
          {"type", "stdio"}};
}

}  // namespace

nlohmann::json chromiumHostManifest(const std::string& hostPath) {
  nlohmann::json m = manifestBase(hostPath);
  // The braces make an array of one entry; the origin must keep its closing slash.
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
    nlohmann::json manifest;
  };
  const std::vector<Browser> browsers = {
      {configHome + "/chromium", configHome + "/chromium/NativeMessagingHosts",
       chromiumHostManifest(hostPath)},
      {configHome + "/google-chrome", configHome + "/google-chrome/NativeMessagingHosts",
       chromiumHostManifest(hostPath)},
      {home + "/.mozilla", home + "/.mozilla/native-messaging-hosts", firefoxHostManifest(hostPath)},
  };
  os::FileSystem files;
  ManifestResult result;
  for (const Browser& b : browsers) {
    if (!files.isDirectory(b.profile)) continue;
    const std::string path = b.folder + "/" + kHostName + ".json";
    // The text must come out the same at each start, since the comparison below is byte for byte.
    const std::string text = b.manifest.dump(2) + "\n";
    std::string error;
    // Equal text skips both steps yet still counts as written; a folder that cannot be made skips
    // the write.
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
