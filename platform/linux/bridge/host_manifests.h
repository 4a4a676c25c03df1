#pragma once
// The native-messaging manifests that tell each browser where quorvel-browser-host is, in the
// user's own scope: Chromium "<config>/chromium/NativeMessagingHosts", Google Chrome
// "<config>/google-chrome/NativeMessagingHosts", Firefox "<home>/.mozilla/native-messaging-hosts".
// Only a browser that has made its profile folder (it has run) gets one: no folder of a browser
// is made for a user who never ran it; the next start of the program after its first run writes it.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace bridge {

// Chromium's form names the extension's origin, Firefox's the extension's id.
nlohmann::json chromiumHostManifest(const std::string& hostPath);
nlohmann::json firefoxHostManifest(const std::string& hostPath);

struct ManifestResult {
  std::vector<std::string> written;  // every manifest now in place (rewritten only when it differed)
  std::vector<std::string> errors;
};

// `hostPath` absolute. Folders are made as needed; files are written whole (atomically).
ManifestResult installHostManifests(const std::string& hostPath, const std::string& home,
                                    const std::string& configHome);

}  // namespace bridge
