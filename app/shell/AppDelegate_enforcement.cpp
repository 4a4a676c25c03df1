// What the moment allows in front: the application blocking of a running habit, activity or focus
// block, and the choice of the browser check. The decisions are app/focus/app_blocking's; this
// file reads the workspace and carries them out. Main queue; the two one-second checks tick on
// threads of their own and hand each tick to the main queue.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/focus/app_blocking.h"
#include "app/focus/browser_tab_checks.h"
#include "app/focus/focus_types.h"
#include "app/shared/debug_log.h"
#include "app/shared/interface_texts.h"
#include "app/shared/state.h"
#include "app/shared/time_of_day.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"

namespace app {

namespace {

os::Workspace& workspace() { return os::Host::current().workspace(); }

// The front application with a desktop entry; none when the workspace cannot tell, and then
// nothing is blocked.
std::optional<os::RunningApplication> frontApplicationWithEntry() {
  std::optional<os::RunningApplication> front = workspace().frontmostApplication();
  if (!front || !front->bundlePath) return std::nullopt;
  return front;
}

const std::vector<std::string>* routineAllowApps(BlockingRow row) {
  static const std::vector<std::string> none;
  if (row == BlockingRow::activity && currentActivityPlaying) {
    const auto& apps = currentActivityPlaying->allowApps;
    return apps ? &*apps : &none;
  }
  if (row == BlockingRow::habit && currentHabitPlaying) {
    const auto& apps = currentHabitPlaying->allowApps;
    return apps ? &*apps : &none;
  }
  return &none;
}

}  // namespace

void AppDelegate::startBackgroundCheck(os::TimerRef& field, void (AppDelegate::*tick)(), const char* label) {
  os::stopAndForget(field);
  // A tick already posted when the timer is stopped finds it stopped and does nothing.
  auto armed = std::make_shared<std::weak_ptr<os::Timer>>();
  field = os::scheduledTimerOnNewThread(
      1.0, true,
      [armed, tick](os::Timer&) {
        os::DispatchQueue::main().async([armed, tick] {
          std::shared_ptr<os::Timer> timer = armed->lock();
          if (!timer || !timer->isValid()) return;
          if (AppDelegate* d = appdelegate()) (d->*tick)();
        });
      },
      label);
  *armed = field;
}

void AppDelegate::startMainLoopCheck(os::TimerRef& field, void (AppDelegate::*tick)(), const char* label) {
  os::stopAndForget(field);
  field = os::Timer::make(
      1.0, true,
      [tick](os::Timer&) {
        if (AppDelegate* d = appdelegate()) (d->*tick)();
      },
      label);
  os::RunLoop::main().add(field, os::RunLoopMode::Common);
}

void AppDelegate::focusEnforcementStarted() {
  // A disallowed application already in front is dealt with at once.
  frontApplicationChanged();
  startBackgroundCheck(timerCheckAllowedApps, &AppDelegate::checkAllowedApp, kAllowedAppsTimerLabel);
}

void AppDelegate::frontApplicationChanged() {
  os::stopAndForget(timerBlockUrl);
  os::stopAndForget(timerAllowUrlForActivity);

  const BlockingRow row = blockingRow(currentState, currentAction, currentHabitPlaying.has_value(),
                                      currentActivityPlaying.has_value(), isFocusModeOn());
  std::optional<os::RunningApplication> front = frontApplicationWithEntry();
  if (!front) return;
  const FrontApplicationDecision decision =
      decideAtActivation(row, applicationKey(*front->bundlePath),
                         Allowances{isAllowedAllAppsInFocus, allowAppsPath, *routineAllowApps(row)});

  if (decision.hide) workspace().hide(front->pid);
  if (decision.notify) showFocusAppBlockNotification(applicationName(*front->bundlePath));
  if (decision.stopFocusSites) os::stopAndForget(timerAllowUrl);
  switch (decision.start) {
    case BrowserCheck::none:
      break;
    case BrowserCheck::focusSites:
      if (timerAllowUrl) {
        timerAllowUrl->invalidate();
        if (timerAllowUrl->isValid()) {
          addLog("timerAllowUrl is not invalid");
          timerAllowUrl->invalidate();
        }
      }
      startMainLoopCheck(timerAllowUrl, &AppDelegate::checkInBackground, kAllowUrlTimerLabel);
      break;
    case BrowserCheck::routineSites:
      startMainLoopCheck(timerAllowUrlForActivity, &AppDelegate::checkInBackgroundForActivity,
                         kAllowUrlForActivityTimerLabel);
      break;
    case BrowserCheck::alwaysBlockedSites:
      startMainLoopCheck(timerBlockUrl, &AppDelegate::blockUrlsInBackground, kBlockUrlTimerLabel);
      break;
  }
}

void AppDelegate::checkAllowedApp() {
  if (isAllowedAllAppsInFocus) return;
  std::optional<os::RunningApplication> front = frontApplicationWithEntry();
  if (!front) return;
  if (focusRuleAllows(applicationKey(*front->bundlePath), false, allowAppsPath)) return;
  workspace().hide(front->pid);
  showFocusAppBlockNotification(applicationName(*front->bundlePath));
  os::stopAndForget(timerAllowUrl);
}

void AppDelegate::checkActivityAllowedApp() {
  const BlockingRow row = blockingRow(currentState, currentAction, currentHabitPlaying.has_value(),
                                      currentActivityPlaying.has_value(), false);
  if (row == BlockingRow::none) {
    os::stopAndForget(timerAllowAppForActivity);
    return;
  }
  std::optional<os::RunningApplication> front = frontApplicationWithEntry();
  if (!front) return;
  if (routineRuleAllows(applicationKey(*front->bundlePath), *routineAllowApps(row))) return;
  workspace().hide(front->pid);
  os::stopAndForget(timerAllowUrlForActivity);
}

void AppDelegate::startTimerActivitiesAllowedApp() {
  startBackgroundCheck(timerAllowAppForActivity, &AppDelegate::checkActivityAllowedApp,
                       kActivityAllowedAppTimerLabel);

  std::optional<std::vector<std::string>> apps, urls;
  if (currentState == CURRENTSTATE::_MORNING_HABIT_ || currentState == CURRENTSTATE::_EVENING_HABIT_) {
    if (!currentHabitPlaying) return;
    apps = currentHabitPlaying->allowApps;
    urls = currentHabitPlaying->allowUrls;
  } else if (currentState == CURRENTSTATE::_ACTIVITY_) {
    if (!currentActivityPlaying) return;
    apps = currentActivityPlaying->allowApps;
    urls = currentActivityPlaying->allowUrls;
  } else {
    return;
  }

  if (apps && !apps->empty()) {
    // The first once more, so that it ends up in front.
    std::vector<std::string> launches = *apps;
    launches.push_back(apps->front());
    for (const std::string& name : launches)
      if (!workspace().launchApplication(name)) addLog("could not launch the allowed application - " + name);
  }
  if (urls && !urls->empty()) {
    if (std::optional<std::string> address = allowedAddressToOpen(urls->front()))
      workspace().openUrl(*address);
    else
      addLog("not opening the allowed address - " + urls->front());
  }
}

void AppDelegate::showFocusAppBlockNotification(const std::string& blockedName) {
  if (!takeAppBlockNotification(arrNotificationShownForApps, blockedName)) return;
  const std::string text = interfaceText("common", "appBlockNotificationTitle").value_or(kAppBlockNotificationTitle);
  os::Host::current().userNotifications().deliver(appBlockNotificationTitle(text, blockedName, runningFocusTypeName()),
                                                  "", true);
}

}  // namespace app
