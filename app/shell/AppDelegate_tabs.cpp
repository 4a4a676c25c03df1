// The browser checks: the front tab of a browser in front, held against what the moment allows.
// Each tick reads the tab once and sends a disallowed one to the block page; the decisions are in
// app/focus/browser_tab_checks.
#include <optional>
#include <string>

#include "app/focus/browser_tab_checks.h"
#include "app/focus/focus_block.h"
#include "app/focus/focus_types.h"
#include "app/shared/application_names.h"
#include "app/shared/browser_keys.h"
#include "app/shared/debug_log.h"
#include "app/shared/state.h"
#include "app/shared/time_of_day.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"

namespace app {

namespace {

// What a tick finds in front.
enum class Front { unknown, notBrowser, browser };
struct FrontBrowser {
  Front kind = Front::unknown;
  std::string browser;
};

FrontBrowser frontBrowser() {
  std::optional<os::RunningApplication> front = os::Host::current().workspace().frontmostApplication();
  std::optional<std::string> key = front ? runningApplicationKey(*front) : std::nullopt;
  if (!key) return {};
  std::optional<std::string> browser = browserForApplicationKey(*key);
  if (!browser) return {Front::notBrowser, {}};
  return {Front::browser, *browser};
}

// The front tab's address; nothing when no browser answers, which the run's log says once.
std::optional<std::string> activeTab(AppDelegate& d, const std::string& browser) {
  std::optional<std::string> url = os::Host::current().browsers().activeTabUrl(browser);
  if (!url && !d.isNoBrowserConnectedLogged) {
    d.isNoBrowserConnectedLogged = true;
    addLog("No browser is connected: web sites are not checked until one answers");
  }
  return url;
}

void redirect(const std::string& browser, const BlockPageQuery& query) {
  // The browser answers later, if at all; nothing is done with a refusal: the next tick tries again.
  os::Host::current().browsers().setActiveTabUrl(browser, blockPageAddress(blockWebUrlString, query), {});
}

void focusCheck(AppDelegate& d) {
  FocusBlock& block = focusBlock();
  if (!isFocusModeOn()) return block.timerAllowUrl.stop();
  if (block.isAllowedAllUrlsInFocus) return;
  const std::string endTime = focusModeEndTimeText(block.isFocusTimeType, block.endFocusModeTime, shutOffTime,
                                                   os::Host::current().clock().now());
  const std::string name = runningFocusTypeName();
  FrontBrowser front = frontBrowser();
  if (front.kind == Front::unknown) return;
  if (front.kind == Front::notBrowser) return block.timerAllowUrl.stop();
  std::optional<std::string> url = activeTab(d, front.browser);
  if (!url || !mustLeaveAllowedSites(front.browser, *url, block.allowUrl, {blockWebUrlString, d.ownSite}))
    return;
  redirect(front.browser, {.oldUrl = *url, .focusModeEndTime = endTime, .focusMode = name});
}

void routineCheck(AppDelegate& d) {
  if (!currentActivityPlaying && !currentHabitPlaying) return d.timerAllowUrlForActivity.stop();
  FrontBrowser front = frontBrowser();
  if (front.kind == Front::unknown) return;
  if (front.kind == Front::notBrowser) return d.timerAllowUrlForActivity.stop();
  std::optional<std::string> url = activeTab(d, front.browser);
  if (!url) return;
  RoutineSites sites = routineSites(currentState, currentHabitPlaying, currentActivityPlaying);
  if (!mustLeaveAllowedSites(front.browser, *url, sites.allowed, {blockWebUrlString, d.ownSite})) return;
  redirect(front.browser, {.oldUrl = *url, .blockType = sites.blockType});
}

void alwaysBlockedCheck(AppDelegate& d) {
  if (isFocusModeOn()) return d.timerBlockUrl.stop();
  FrontBrowser front = frontBrowser();
  if (front.kind == Front::unknown) return;
  if (front.kind == Front::notBrowser) return d.timerBlockUrl.stop();
  std::optional<std::string> url = activeTab(d, front.browser);
  if (!url || !mustLeaveBlockedSites(front.browser, *url, arrBlockedUrls, blockWebUrlString)) return;
  redirect(front.browser, {.oldUrl = *url, .blockType = std::string(kBlockTypeAlwaysBlocked)});
}

}  // namespace

void AppDelegate::checkInBackground() {
  os::DispatchQueue::main().async([] {
    if (AppDelegate* d = appdelegate()) focusCheck(*d);
  });
}

void AppDelegate::checkInBackgroundForActivity() {
  os::DispatchQueue::main().async([] {
    if (AppDelegate* d = appdelegate()) routineCheck(*d);
  });
}

void AppDelegate::blockUrlsInBackground() { alwaysBlockedCheck(*this); }

}  // namespace app
