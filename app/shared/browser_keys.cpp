/*
 * Maps an application key to one of two browser names by searching a small constant table from the
 * top.
 */
#include "app/shared/browser_keys.h"

#include <array>
#include <utility>

namespace app {

namespace {

constexpr std::array<std::pair<const char*, const char*>, 9> kBrowserKeys{{
    {"firefox", kFirefoxBrowser},
    {"firefox-esr", kFirefoxBrowser},
    {"org.mozilla.firefox", kFirefoxBrowser},
    {"chromium", kChromiumBrowser},
    {"chromium-browser", kChromiumBrowser},
    {"org.chromium.chromium", kChromiumBrowser},
    {"google-chrome", kChromiumBrowser},
    {"google-chrome-stable", kChromiumBrowser},
    {"com.google.chrome", kChromiumBrowser},
}};

}  // namespace

std::optional<std::string> browserForApplicationKey(const std::string& key) {
  // The match is exact, so a key must arrive lower-cased: "org.chromium.chromium" gives
  // "chromium", while "Firefox" falls through to nullopt.
  for (const auto& [entry, browser] : kBrowserKeys)
    if (key == entry) return std::string(browser);
  return std::nullopt;
}

}  // namespace app
