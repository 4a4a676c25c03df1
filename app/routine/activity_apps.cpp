/*
 * Opens what a running habit or break activity allows and then hides any other front application
 * once a second. The start picks its record by currentState alone, while each check also wants
 * currentAction to be _RUNNING_, so the first tick after a run has ended stops the timer. Ticks
 * arise on the timer's own thread and hop to the main queue, where the shared records are read.
 * Allow-list entries and bundle paths meet as lower-cased text.
 */
#include "app/routine/activity_apps.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "app/shared/state.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"

namespace app {

namespace {

// The cast to unsigned char matters: std::tolower is undefined for negative values other than EOF,
// and bytes above 127 are negative where char is signed.
std::string lowerCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Invalidates but does not reset the reference, so a set timer variable does not mean that a timer
// is running.
void stop(os::TimerRef& timer) {
  if (timer) timer->invalidate();
}

bool habitRuns() {
  return currentAction == ACTION::_RUNNING_ &&
         (currentState == CURRENTSTATE::_MORNING_HABIT_ || currentState == CURRENTSTATE::_EVENING_HABIT_);
}

bool activityRuns() { return currentAction == ACTION::_RUNNING_ && currentState == CURRENTSTATE::_ACTIVITY_; }

}  // namespace

std::string applicationKey(const std::string& bundlePath) {
  std::string name = bundlePath;
  while (!name.empty() && name.back() == '/') name.pop_back();
  // Trailing slashes had to go first, or the name after the last slash would be empty:
  // "/Applications/Notes.app/" becomes "/Applications/Notes.app", then "Notes.app", "Notes" and
  // "notes".
  if (size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  // Cuts the last extension only, so "a.b.app" gives "a.b"; a name whose only dot comes first
  // stays whole.
  if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name = name.substr(0, dot);
  return lowerCased(name);
}

bool isAllowedInRoutine(const std::string& key, const std::vector<std::string>& allowApps) {
  // Expects `key` lower-cased already, as applicationKey() returns it. The list's entries are
  // lower-cased here but keep an extension, so they match only when written without one.
  if (key == "finder" || key == lowerCased(selfAppName())) return true;
  return std::any_of(allowApps.begin(), allowApps.end(),
                     [&](const std::string& entry) { return lowerCased(entry) == key; });
}

std::string allowedAddressToOpen(const std::string& entry) {
  const std::string lower = lowerCased(entry);
  if (lower.find("http://") != std::string::npos || lower.find("https://") != std::string::npos) return entry;
  return "http://" + entry;
}

void startActivityAllowedApps() {
  stop(timerAllowAppForActivity);
  // Armed before the record is looked up, so the early returns below leave it ticking until a
  // check finds nothing running.
  timerAllowAppForActivity = os::scheduledTimerOnNewThread(
      1.0, true, [](os::Timer&) { os::DispatchQueue::main().async([] { checkActivityAllowedApp(); }); },
      kActivityAllowedAppTimerLabel);

  std::optional<std::vector<std::string>> apps;
  std::optional<std::vector<std::string>> urls;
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
  os::Workspace& workspace = os::Host::current().workspace();
  if (apps && !apps->empty()) {
    // A failed launch is left alone; the first once more brings it to the front.
    for (const std::string& name : *apps) workspace.launchApplication(name);
    workspace.launchApplication(apps->front());
  }
  if (urls && !urls->empty()) workspace.openUrl(allowedAddressToOpen(urls->front()));
}

void checkActivityAllowedApp() {
  std::optional<std::vector<std::string>> allow;
  if (activityRuns()) {
    if (!currentActivityPlaying) return stop(timerAllowAppForActivity);
    allow = currentActivityPlaying->allowApps;
  } else if (habitRuns()) {
    if (!currentHabitPlaying) return stop(timerAllowAppForActivity);
    allow = currentHabitPlaying->allowApps;
  } else {
    return stop(timerAllowAppForActivity);
  }
  os::Workspace& workspace = os::Host::current().workspace();
  std::optional<os::RunningApplication> front = workspace.frontmostApplication();
  // With no front application, or one without a bundle path, there is no key to compare and
  // nothing is hidden.
  if (!front || !front->bundlePath) return;
  // A record without an allow list counts as one with an empty list: only the Finder and this
  // program may stay in front.
  if (isAllowedInRoutine(applicationKey(*front->bundlePath), allow.value_or(std::vector<std::string>{})))
    return;
  workspace.hide(front->pid);
  stop(timerAllowUrlForActivity);
}

}  // namespace app
