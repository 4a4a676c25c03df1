// What the moment allows in front: the application blocking of a running habit, activity or focus
// block, and the choice of the browser check. The decisions are app/focus/app_blocking's, a
// block's lists and checks app/focus/focus_block's; this file reads the workspace and carries
// them out. Main queue; the habit's or activity's one-second check ticks on a thread of its own
// and hands each tick to the main queue.
#include <optional>
#include <string>
#include <vector>

#include "app/focus/app_blocking.h"
#include "app/focus/browser_tab_checks.h"
#include "app/focus/focus_block.h"
#include "app/focus/focus_types.h"
#include "app/shared/debug_log.h"
#include "app/shared/state.h"
#include "app/shared/time_of_day.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"

namespace app {

namespace {

os::Workspace& workspace() { return os::Host::current().workspace(); }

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

void AppDelegate::frontApplicationChanged() {
  timerBlockUrl.stop();
  timerAllowUrlForActivity.stop();

  const BlockingRow row = blockingRow(currentState, currentAction, currentHabitPlaying.has_value(),
                                      currentActivityPlaying.has_value(), isFocusModeOn());
  std::optional<FrontApplication> front = frontApplication();
  if (!front) return;
  const std::vector<std::string>& routineApps = *routineAllowApps(row);
  FocusBlock& block = focusBlock();
  const FrontApplicationDecision decision =
      decideAtActivation(row, front->key, block.allowances(routineApps, installedFor(routineApps)));

  if (decision.hide) workspace().hide(front->application.pid);
  block.frontApplicationDecided(decision, front->application);
  switch (decision.start) {
    case BrowserCheck::none:
    case BrowserCheck::focusSites:
      break;
    case BrowserCheck::routineSites:
      timerAllowUrlForActivity.start(1.0, true, [this] { checkInBackgroundForActivity(); });
      break;
    case BrowserCheck::alwaysBlockedSites:
      timerBlockUrl.start(1.0, true, [this] { blockUrlsInBackground(); });
      break;
  }
}

void AppDelegate::checkActivityAllowedApp() {
  const BlockingRow row = blockingRow(currentState, currentAction, currentHabitPlaying.has_value(),
                                      currentActivityPlaying.has_value(), false);
  if (row == BlockingRow::none) {
    timerAllowAppForActivity.stop();
    return;
  }
  std::optional<FrontApplication> front = frontApplication();
  if (!front) return;
  const std::vector<std::string>& apps = *routineAllowApps(row);
  if (routineRuleAllows(front->key, apps, installedFor(apps))) return;
  workspace().hide(front->application.pid);
  timerAllowUrlForActivity.stop();
}

bool AppDelegate::startTimerActivitiesAllowedApp() {
  // The check of a count before this one (its end outlived by the shut-off) goes in any case.
  timerAllowAppForActivity.stop();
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

  timerAllowAppForActivity.start(1.0, true, [this] { checkActivityAllowedApp(); });
  if (urls && !urls->empty()) {
    if (std::optional<std::string> address = allowedAddressToOpen(urls->front()))
      workspace().openUrl(*address);
    else
      addLog("not opening the allowed address - " + urls->front());
  }
  return true;
}

void AppDelegate::stopTimerActivitiesChecks() {
  timerAllowUrlForActivity.stop();
  timerAllowAppForActivity.stop();
}

}  // namespace app
