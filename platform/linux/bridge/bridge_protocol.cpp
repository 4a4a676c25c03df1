/*
 * Finds the program's socket path from the environment and recognises the extension among a
 * browser's arguments; an empty path or nullopt means there is nothing to go on with.
 */
#include "platform/linux/bridge/bridge_protocol.h"

#include <cstdlib>

namespace bridge {

std::string socketPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  return std::string(runtime) + "/app.quorvel.Quorvel.browsers.sock";
}

std::optional<Caller> callerFromArguments(const std::vector<std::string>& arguments) {
  const std::string chromiumOrigin = std::string("chrome-extension://") + kChromiumExtensionId + "/";
  // The first extension origin decides, so a foreign id is refused whatever follows it.
  for (const std::string& a : arguments) {
    if (a.rfind("chrome-extension://", 0) == 0) {
      if (a != chromiumOrigin) return std::nullopt;
      return Caller{kChromiumBrowser, kChromiumExtensionId};
    }
  }
  if (arguments.size() >= 2 && arguments[1] == kFirefoxExtensionId)
    return Caller{kFirefoxBrowser, kFirefoxExtensionId};
  return std::nullopt;
}

}  // namespace bridge
