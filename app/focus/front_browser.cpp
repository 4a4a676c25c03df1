/*
 * Leads from the frontmost application to its key, and from the key to the browser name that
 * activeTab() and redirect() take. Each call asks the host afresh; the one thing remembered
 * between calls is whether the missing browser has been logged.
 */
#include "app/focus/front_browser.h"

#include <utility>

#include "app/shared/application_names.h"
#include "app/shared/browser_keys.h"
#include "app/shared/build_settings.h"
#include "app/shared/debug_log.h"
#include "app/shared/state.h"
#include "platform/os/host.h"

namespace app {

std::optional<FrontApplication> frontApplication() {
  os::Workspace& workspace = os::Host::current().workspace();
  std::optional<os::RunningApplication> front = workspace.frontmostApplication();
  if (!front) return std::nullopt;
  std::optional<std::string> key = runningApplicationKey(*front);
  if (!key) return std::nullopt;
  // The key was worked out from `*front` before this move empties it.
  return FrontApplication{std::move(*front), std::move(*key)};
}

FrontBrowser frontBrowser() {
  std::optional<os::RunningApplication> front = os::Host::current().workspace().frontmostApplication();
  std::optional<std::string> key = front ? runningApplicationKey(*front) : std::nullopt;
  // An application without a key also ends here as unknown, the default kind, and not as
  // notBrowser.
  if (!key) return {};
  std::optional<std::string> browser = browserForApplicationKey(*key);
  if (!browser) return {Front::notBrowser, {}};
  return {Front::browser, *browser};
}

std::optional<std::string> activeTab(const std::string& browser) {
  std::optional<std::string> url = os::Host::current().browsers().activeTabUrl(browser);
  // The flag is set before logging and not cleared here, so repeated checks without an answer do
  // not fill the log.
  if (!url && !isNoBrowserConnectedLogged) {
    isNoBrowserConnectedLogged = true;
    addLog("No browser is connected: web sites are not checked until one answers");
  }
  return url;
}

void redirect(const std::string& browser, const BlockPageQuery& query) {
  os::Host::current().browsers().setActiveTabUrl(browser, blockPageAddress(blockWebUrlString, query), {});
}

AlwaysAllowedPages alwaysAllowedPages() {
  return {blockWebUrlString, ownSiteHost(build_settings::kWebsiteUrl)};
}

}  // namespace app
