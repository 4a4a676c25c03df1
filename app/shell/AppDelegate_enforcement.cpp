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

// The front application and its key; none when the workspace cannot tell, and then nothing is
// blocked. A window without a desktop entry is judged by its program name.
struct Front {
  os::RunningApplication application;
  std::string key;
};
std::optional<Front> frontApplication() {
  std::optional<os::RunningApplication> front = workspace().frontmostApplication();
  if (!front) return std::nullopt;
  std::optional<std::string> key = runningApplicationKey(*front);
  if (!key) return std::nullopt;
  return Front{std::move(*front), std::move(*key)};
}

// Only a routine rule with entries to look up asks the workspace for its applications.
std::vector<os::InstalledApplication> installedFor(const std::vector<std::string>& allowApps) {
  return allowApps.empty() ? std::vector<os::InstalledApplication>{} : workspace().installedApplications();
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
  std::optional<Front> front = frontApplication();
  if (!front) return;
  const std::vector<std::string>& routineApps = *routineAllowApps(row);
  const FrontApplicationDecision decision = decideAtActivation(
      row, front->key,
      Allowances{isAllowedAllAppsInFocus, allowAppsPath, routineApps, installedFor(routineApps)});

  if (decision.hide) workspace().hide(front->application.pid);
  if (decision.notify) showFocusAppBlockNotification(runningApplicationName(front->application));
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
  std::optional<Front> front = frontApplication();
  if (!front) return;
  if (focusRuleAllows(front->key, false, allowAppsPath)) return;
  workspace().hide(front->application.pid);
  showFocusAppBlockNotification(runningApplicationName(front->application));
  os::stopAndForget(timerAllowUrl);
}

void AppDelegate::checkActivityAllowedApp() {
  const BlockingRow row = blockingRow(currentState, currentAction, currentHabitPlaying.has_value(),
                                      currentActivityPlaying.has_value(), false);
  if (row == BlockingRow::none) {
    os::stopAndForget(timerAllowAppForActivity);
    return;
  }
  std::optional<Front> front = frontApplication();
  if (!front) return;
  const std::vector<std::string>& apps = *routineAllowApps(row);
  if (routineRuleAllows(front->key, apps, installedFor(apps))) return;
  workspace().hide(front->application.pid);
  os::stopAndForget(timerAllowUrlForActivity);
}

bool AppDelegate::startTimerActivitiesAllowedApp() {
  // The check of a count before this one (its end outlived by the shut-off) goes in any case.
  os::stopAndForget(timerAllowAppForActivity);
  std::optional<std::vector<std::string>> apps, urls;
  std::string name;
  if (currentState == CURRENTSTATE::_MORNING_HABIT_ || currentState == CURRENTSTATE::_EVENING_HABIT_) {
    if (!currentHabitPlaying) return false;
    apps = currentHabitPlaying->allowApps;
    urls = currentHabitPlaying->allowUrls;
    name = currentHabitPlaying->name.value_or("");
  } else if (currentState == CURRENTSTATE::_ACTIVITY_) {
    if (!currentActivityPlaying) return false;
    apps = currentActivityPlaying->allowApps;
    urls = currentActivityPlaying->allowUrls;
    name = currentActivityPlaying->name.value_or("");
  } else {
    return false;
  }

  // Launched first: with none of them open the person would face an empty desktop, so the
  // blocking window keeps the count instead.
  const std::vector<std::string> entries = apps.value_or(std::vector<std::string>{});
  if (entries.empty()) {
    addLog(name + " names no application to open: it is timed on the blocking window");
    return false;
  }
  const std::vector<os::InstalledApplication> installed = workspace().installedApplications();
  std::vector<std::string> unopened;
  std::optional<std::string> firstOpened;
  for (const std::string& entry : entries) {
    std::optional<os::InstalledApplication> application = resolveApplication(entry, installed);
    if (application && workspace().launchApplication(application->path)) {
      if (!firstOpened && entry == entries.front()) firstOpened = application->path;
      continue;
    }
    addLog("could not open the allowed application - " + entry +
           (application ? "" : " (no installed application has that name)"));
    unopened.push_back(entry);
  }
  if (unopened.size() == entries.size()) {
    std::string list;
    for (const std::string& entry : unopened) list += (list.empty() ? "" : ", ") + entry;
    addLog("none of the applications of " + name + " could be opened (" + list +
           "): it is timed on the blocking window");
    return false;
  }
  // The first once more, so that it ends up in front.
  if (firstOpened) workspace().launchApplication(*firstOpened);

  startBackgroundCheck(timerAllowAppForActivity, &AppDelegate::checkActivityAllowedApp,
                       kActivityAllowedAppTimerLabel);
  if (urls && !urls->empty()) {
    if (std::optional<std::string> address = allowedAddressToOpen(urls->front()))
      workspace().openUrl(*address);
    else
      addLog("not opening the allowed address - " + urls->front());
  }
  return true;
}

void AppDelegate::showFocusAppBlockNotification(const std::string& blockedName) {
  if (!takeAppBlockNotification(arrNotificationShownForApps, blockedName)) return;
  const std::string text = interfaceText("common", "appBlockNotificationTitle").value_or(kAppBlockNotificationTitle);
  os::Host::current().userNotifications().deliver(appBlockNotificationTitle(text, blockedName, runningFocusTypeName()),
                                                  "", true);
}

}  // namespace app
