#pragma once
// The browsers whose front tab the program reads, by application key (a desktop entry's file name
// without ".desktop", lower-cased), and their names as os::Browsers takes them. Firefox stands in
// the first browser's role, Chromium and Google Chrome in the second's; this is the one table of
// them, the distributions' entries and the Flatpak ones.
#include <optional>
#include <string>

namespace app {

inline constexpr const char* kFirefoxBrowser = "firefox";
inline constexpr const char* kChromiumBrowser = "chromium";

// "firefox" or "chromium" for a browser's key, nullopt for any other application.
std::optional<std::string> browserForApplicationKey(const std::string& key);

}  // namespace app
