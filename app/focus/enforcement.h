#pragma once
// What the desktop may show at the moment, held to it: the application in front at each change
// and every second, the front tab of a browser in front every second. One per program instance
// (enforcement()); it owns every check and its timer. The focus block tells it what a block allows
// and when one starts and ends; the application object forwards each change of the front
// application and a habit's or activity's application mode. The running habit's or activity's
// record, the screen state pair and the always-blocked sites are the program-wide variables, read
// at each activation and tick. The decisions are app_blocking's and browser_tab_checks'.
//
// Promises (main queue; the two application checks tick on threads of their own and hand each
// tick to the main queue):
//  - At each change of the front application the always-blocked and the routine's site checks
//    stop, then the row the moment picks decides: what is hidden, the block's one notification per
//    application, and the one site check that starts (replacing its own earlier arming).
//  - One front-tab tick serves the three site checks. A tick that finds its situation over (no
//    block on for the block's sites, no habit or activity record for the routine's, a block on for
//    the always-blocked list), or another application than a browser in front, stops its own
//    timer; a block allowing every site keeps ticking and sends nothing. A tab that may not be
//    shown goes to the block page, again on every tick while it shows it.
//  - The block's and the routine's site checks hand their tick to the main queue, behind what it
//    holds; a stop or a new start before the tick runs drops it, so nothing is redirected after a
//    stop. The always-blocked check's tick is its firing.
//  - One front-application tick serves the block's check (every second from its start to its end,
//    whatever is in front) and the routine's (until the screen state pair no longer names a
//    running habit or activity). A disallowed application in front is hidden and its check's site
//    check stopped; the block's check also names it in its one notification.
//  - What a block allows is what it told last (blockAllows).
//  - stop(): none of the checks runs after it.
#include <functional>
#include <string>
#include <vector>

#include "app/focus/app_blocking.h"
#include "platform/os/main_queue_timer.h"

namespace app {

// Labels of the checks' timers (tests count them).
inline constexpr const char* kAllowUrlTimerLabel = "timerAllowUrl";
inline constexpr const char* kAllowUrlForActivityTimerLabel = "timerAllowUrlForActivity";
inline constexpr const char* kBlockUrlTimerLabel = "timerBlockUrl";
inline constexpr const char* kAllowedAppsTimerLabel = "allowedAppsCheck";
inline constexpr const char* kActivityAllowedAppTimerLabel = "timerAllowAppForActivity";

// What the running block allows, as the block tells it.
struct BlockAllowance {
  bool isAllowedAllAppsInFocus = false;
  bool isAllowedAllUrlsInFocus = false;
  std::vector<std::string> allowAppsPath{""};
  std::vector<std::string> allowUrl{""};
  // The block's end as the block page shows it, asked when a tab is sent there.
  std::function<std::string()> endTimeText;
};

class Enforcement {
 public:
  Enforcement() = default;
  Enforcement(const Enforcement&) = delete;
  Enforcement& operator=(const Enforcement&) = delete;

  // --- told by the focus block
  // Its lists, at its start and whenever they change while it runs.
  void blockAllows(BlockAllowance allowed);
  // A block begins: no application notified yet, the one in front judged at once, the
  // applications' check armed.
  void blockStarted();
  // Every end of a block: its two checks stop.
  void blockEnded();

  // --- forwarded by the application object
  void frontApplicationChanged();
  // A habit or activity done in the user's own applications begins its count: its applications
  // launched, its applications' check armed, its first allowed address opened. False, with the
  // reason in the log, when none of its applications could be opened.
  bool startTimerActivitiesAllowedApp();
  // That count ended: its two checks stop.
  void stopTimerActivitiesChecks();

  // The program ends.
  void stop();

 private:
  enum class AppCheck { focus, routine };
  void startSiteCheck(BrowserCheck check);
  void frontTabTick(BrowserCheck check);
  void frontApplicationTick(AppCheck check);
  os::MainQueueTimer& siteTimer(BrowserCheck check);
  void showFocusAppBlockNotification(const std::string& blockedName);

  BlockAllowance block_;
  // The applications already named in a notification during this block.
  std::vector<std::string> arrNotificationShownForApps_{""};
  // The site checks: the block's, the routine's, the always-blocked sites'.
  os::MainQueueTimer timerAllowUrl_{kAllowUrlTimerLabel, os::MainQueueTimer::Runs::onMainRunLoop};
  os::MainQueueTimer timerAllowUrlForActivity_{kAllowUrlForActivityTimerLabel,
                                               os::MainQueueTimer::Runs::onMainRunLoop};
  os::MainQueueTimer timerBlockUrl_{kBlockUrlTimerLabel, os::MainQueueTimer::Runs::onMainRunLoop};
  // The application checks: the block's, the routine's.
  os::MainQueueTimer timerCheckAllowedApps_{kAllowedAppsTimerLabel};
  os::MainQueueTimer timerAllowAppForActivity_{kActivityAllowedAppTimerLabel};
};

// This program instance's: made on first use; a relaunch starts a fresh one.
Enforcement& enforcement();

}  // namespace app
