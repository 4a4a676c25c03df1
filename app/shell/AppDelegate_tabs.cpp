// The browser checks of a habit or activity and of the always-blocked sites: the front tab of a
// browser in front, held against what the moment allows. Each tick reads the tab once and sends a
// disallowed one to the block page; the decisions are in app/focus/browser_tab_checks, the reading
// in app/focus/front_browser (a focus block's own check is the block's).
#include <optional>
#include <string>

#include "app/focus/browser_tab_checks.h"
#include "app/focus/focus_types.h"
#include "app/focus/front_browser.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"

namespace app {

namespace {

void routineCheck(AppDelegate& d) {
  if (!currentActivityPlaying && !currentHabitPlaying) return d.timerAllowUrlForActivity.stop();
  FrontBrowser front = frontBrowser();
  if (front.kind == Front::unknown) return;
  if (front.kind == Front::notBrowser) return d.timerAllowUrlForActivity.stop();
  std::optional<std::string> url = activeTab(front.browser);
  if (!url) return;
  RoutineSites sites = routineSites(currentState, currentHabitPlaying, currentActivityPlaying);
  if (!mustLeaveAllowedSites(front.browser, *url, sites.allowed, alwaysAllowedPages())) return;
  redirect(front.browser, {.oldUrl = *url, .blockType = sites.blockType});
}

void alwaysBlockedCheck(AppDelegate& d) {
  if (isFocusModeOn()) return d.timerBlockUrl.stop();
  FrontBrowser front = frontBrowser();
  if (front.kind == Front::unknown) return;
  if (front.kind == Front::notBrowser) return d.timerBlockUrl.stop();
  std::optional<std::string> url = activeTab(front.browser);
  if (!url || !mustLeaveBlockedSites(front.browser, *url, arrBlockedUrls, blockWebUrlString)) return;
  redirect(front.browser, {.oldUrl = *url, .blockType = std::string(kBlockTypeAlwaysBlocked)});
}

}  // namespace

void AppDelegate::checkInBackgroundForActivity() {
  os::DispatchQueue::main().async([] {
    if (AppDelegate* d = appdelegate()) routineCheck(*d);
  });
}

void AppDelegate::blockUrlsInBackground() { alwaysBlockedCheck(*this); }

}  // namespace app
