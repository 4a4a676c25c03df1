#pragma once
// The browser bridge: Quorvel's extension (resources/browser_extension, one source for Chromium
// and Firefox) talks native messaging to quorvel-browser-host, which the browser starts; the host
// relays to the running program over a Unix socket of the user's own.
//
// Messages (each a JSON object with a "type"):
//   extension -> host -> program  {"type":"tab","url":text|null,"blockPage":text}
//                                 the active tab of the last focused window, and where the
//                                 extension's own block page lives
//                                 {"type":"done","id":n,"ok":bool,"error"?:text}
//   host -> program (first)       {"type":"hello","browser":"chromium"|"firefox","extension":id}
//   program -> host -> extension  {"type":"show","id":n,"query":text}  the block page with `query`
//                                 {"type":"open","id":n,"url":text}    an http(s) address
//   host -> extension             {"type":"status","connected":bool}
//                                 {"type":"error","error":text}
#include <optional>
#include <string>
#include <vector>

namespace bridge {

// The native-messaging host's name, as the extension asks for it and the manifests declare it.
inline constexpr const char* kHostName = "app.quorvel.browser_bridge";
inline constexpr const char* kHostExecutable = "quorvel-browser-host";
// Chromium's id follows from the manifest's "key"; Firefox's is the manifest's gecko id.
inline constexpr const char* kChromiumExtensionId = "lgcgbiicaefaaejpbejgndlmcgbkbhcn";
inline constexpr const char* kFirefoxExtensionId = "quorvel-bridge@quorvel.example.com";
inline constexpr const char* kChromiumBrowser = "chromium";
inline constexpr const char* kFirefoxBrowser = "firefox";

// "<XDG_RUNTIME_DIR>/app.quorvel.Quorvel.browsers.sock"; empty when XDG_RUNTIME_DIR is not set.
std::string socketPath();

struct Caller {
  std::string browser;      // kChromiumBrowser or kFirefoxBrowser
  std::string extensionId;  // ours
};

// Who started the host, from the arguments the browser gives it (after the program's name):
// Chromium passes the caller's origin "chrome-extension://ID/", Firefox the manifest's path and
// the extension's id. Only our own extension is a caller; anything else is nullopt.
std::optional<Caller> callerFromArguments(const std::vector<std::string>& arguments);

}  // namespace bridge
