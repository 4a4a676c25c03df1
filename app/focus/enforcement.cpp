/*
 * Polls and reacts to keep the front application and the front browser tab within what the moment
 * allows. A change of front application picks a row from the program-wide state, may hide the
 * application and arms at most one site check. The ticks then work out their rule afresh instead
 * of trusting what held when they were armed, which is how a check notices that its situation is
 * over. Block rules come from block_, routine rules from the playing habit or activity, and the
 * timer callbacks do nothing without a shell().
 */
#include "app/focus/enforcement.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/focus/browser_tab_checks.h"
#include "app/focus/focus_types.h"
#include "app/focus/front_browser.h"
#include "app/shared/application_names.h"
#include "app/shared/debug_log.h"
#include "app/shared/interface_texts.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "app/shared/time_of_day.h"
#include "platform/os/host.h"

namespace app {

namespace {

os::Workspace& workspace() { return os::Host::current().workspace(); }

// Only a routine rule with entries to look up asks the workspace for its applications.
std::vector<os::InstalledApplication> installedFor(const std::vector<std::string>& allowApps) {
  return allowApps.empty() ? std::vector<os::InstalledApplication>{} : workspace().installedApplications();
}

// The running habit's or activity's applications in `row`; none in the other rows.
const std::vector<std::string>& routineAllowApps(BlockingRow row) {
  // Static because a reference is returned. Otherwise the reference points into the playing
  // record, so it must not be kept beyond a change of that record.
  static const std::vector<std::string> none;
  if (row == BlockingRow::activity && currentActivityPlaying) {
    const auto& apps = currentActivityPlaying->allowApps;
    return apps ? *apps : none;
  }
  if (row == BlockingRow::habit && currentHabitPlaying) {
    const auto& apps = currentHabitPlaying->allowApps;
    return apps ? *apps : none;
  }
  return none;
}

// What one site check holds the front tab to at the moment.
struct SiteRule {
  bool allowsEverything = false;
  // The always-blocked list: a match is sent away rather than kept.
  bool blockedList = false;
  std::vector<std::string> sites;
  BlockPageQuery query;
};

// Nullopt once the check's situation is over.
std::optional<SiteRule> siteRule(BrowserCheck check, const BlockAllowance& block) {
  switch (check) {
    case BrowserCheck::focusSites:
      if (!isFocusModeOn()) return std::nullopt;
      // A rule, not nullopt: nullopt would make the tick stop its timer, and a later, narrower
      // blockAllows would then find no check running.
      if (block.isAllowedAllUrlsInFocus) return SiteRule{.allowsEverything = true};
      // An unset endTimeText gives an empty end time, since calling an empty std::function throws.
      return SiteRule{.sites = block.allowUrl,
                      .query = {.focusModeEndTime = block.endTimeText ? block.endTimeText() : std::string(),
                                .focusMode = runningFocusTypeName()}};
    case BrowserCheck::routineSites: {
      if (!currentActivityPlaying && !currentHabitPlaying) return std::nullopt;
      RoutineSites sites = routineSites(currentState, currentHabitPlaying, currentActivityPlaying);
      return SiteRule{.sites = std::move(sites.allowed), .query = {.blockType = std::move(sites.blockType)}};
    }
    case BrowserCheck::alwaysBlockedSites:
      if (isFocusModeOn()) return std::nullopt;
      return SiteRule{.blockedList = true,
                      .sites = arrBlockedUrls,
                      .query = {.blockType = std::string(kBlockTypeAlwaysBlocked)}};
    case BrowserCheck::none:
      break;
  }
  return std::nullopt;
}

}  // namespace

// Takes effect at the next tick without re-arming, because the timers capture no lists and read
// block_ each time.
void Enforcement::blockAllows(BlockAllowance allowed) { block_ = std::move(allowed); }

void Enforcement::blockStarted() {
  // Cleared before the front application is judged: the other way round, a name recorded by that
  // first judgement would be lost and notified again a second later.
  arrNotificationShownForApps_.clear();
  // A disallowed application already in front is dealt with at once.
  if (shell()) frontApplicationChanged();
  timerCheckAllowedApps_.start(1.0, true, [this] {
    if (shell()) frontApplicationTick(AppCheck::focus);
  });
}

void Enforcement::blockEnded() {
  timerAllowUrl_.stop();
  timerCheckAllowedApps_.stop();
}

void Enforcement::frontApplicationChanged() {
  // Stopped before anything is decided, so they stay stopped when there is no front application.
  // The block's own site timer is left alone here and stops only if the decision says so.
  timerBlockUrl_.stop();
  timerAllowUrlForActivity_.stop();

  const BlockingRow row = blockingRow(currentState, currentAction, currentHabitPlaying.has_value(),
                                      currentActivityPlaying.has_value(), isFocusModeOn());
  std::optional<FrontApplication> front = frontApplication();
  if (!front) return;
  const std::vector<std::string>& routineApps = routineAllowApps(row);
  const FrontApplicationDecision decision =
      decideAtActivation(row, front->key,
                         Allowances{block_.isAllowedAllAppsInFocus, block_.allowAppsPath, routineApps,
                                    installedFor(routineApps)});

  if (decision.hide) workspace().hide(front->application.pid);
  if (decision.notify) showFocusAppBlockNotification(runningApplicationName(front->application));
  // The stop comes before the start, so a check armed by this same decision is not stopped again.
  if (decision.stopFocusSites) timerAllowUrl_.stop();
  startSiteCheck(decision.start);
}

os::MainQueueTimer& Enforcement::siteTimer(BrowserCheck check) {
  switch (check) {
    case BrowserCheck::routineSites:
      return timerAllowUrlForActivity_;
    case BrowserCheck::alwaysBlockedSites:
      return timerBlockUrl_;
    case BrowserCheck::focusSites:
    case BrowserCheck::none:
      // The value none shares the block's timer only to give the function a result; startSiteCheck
      // returns before it would ask for it.
      break;
  }
  return timerAllowUrl_;
}

void Enforcement::startSiteCheck(BrowserCheck check) {
  if (check == BrowserCheck::none) return;
  os::MainQueueTimer& timer = siteTimer(check);
  // The always-blocked check already runs on the main thread, in its firing.
  if (check == BrowserCheck::alwaysBlockedSites) {
    timer.start(1.0, true, [this, check] {
      if (shell()) frontTabTick(check);
    });
    return;
  }
  // Each firing posts its tick, so the tick runs behind what the main queue holds already.
  timer.start(1.0, true, [this, &timer, check] {
    // The captured reference is to a member timer, so it is good as long as this object. Posting
    // through that timer, not straight to the queue, is what lets a stop drop a tick already
    // waiting.
    timer.post([this, check] {
      if (shell()) frontTabTick(check);
    });
  });
}

void Enforcement::frontTabTick(BrowserCheck check) {
  std::optional<SiteRule> rule = siteRule(check, block_);
  if (!rule) return siteTimer(check).stop();
  if (rule->allowsEverything) return;
  FrontBrowser front = frontBrowser();
  // Unknown skips just this tick and tries again in a second. A front application that is no
  // browser ends the check, and the next change of front application decides whether to arm it
  // again.
  if (front.kind == Front::unknown) return;
  if (front.kind == Front::notBrowser) return siteTimer(check).stop();
  std::optional<std::string> url = activeTab(front.browser);
  if (!url) return;
  const bool leave = rule->blockedList
                         ? mustLeaveBlockedSites(front.browser, *url, rule->sites, blockWebUrlString)
                         : mustLeaveAllowedSites(front.browser, *url, rule->sites, alwaysAllowedPages());
  if (!leave) return;
  // Only now is the tab's address known to be needed. The rule is built anew on each tick, so the
  // address never carries over to a later one.
  rule->query.oldUrl = *url;
  redirect(front.browser, rule->query);
}

void Enforcement::frontApplicationTick(AppCheck check) {
  const bool focus = check == AppCheck::focus;
  // The block's check runs exactly as long as its timer; the routine's while a count runs.
  const BlockingRow row = focus ? BlockingRow::focus
                                : blockingRow(currentState, currentAction, currentHabitPlaying.has_value(),
                                              currentActivityPlaying.has_value(), false);
  // Only the routine's check can get here with none, as the block's row is fixed above; hence the
  // routine's timer is the one to stop.
  if (row == BlockingRow::none) return timerAllowAppForActivity_.stop();
  if (focus && block_.isAllowedAllAppsInFocus) return;
  std::optional<FrontApplication> front = frontApplication();
  if (!front) return;
  if (focus) {
    if (focusRuleAllows(front->key, false, block_.allowAppsPath)) return;
  } else {
    const std::vector<std::string>& apps = routineAllowApps(row);
    if (routineRuleAllows(front->key, apps, installedFor(apps))) return;
  }
  // Hiding repeats on every tick that finds a disallowed application in front, while the
  // notification is held to one per name and block.
  workspace().hide(front->application.pid);
  if (focus) showFocusAppBlockNotification(runningApplicationName(front->application));
  siteTimer(focus ? BrowserCheck::focusSites : BrowserCheck::routineSites).stop();
}

bool Enforcement::startTimerActivitiesAllowedApp() {
  // The check of a count before this one (its end outlived by the shut-off) goes in any case.
  timerAllowAppForActivity_.stop();
  // Copies, so the launches below work on fixed lists even if the playing record changes.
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
      // Stays empty when the first entry fails. With entries A, B, C, if A fails and B opens,
      // nothing is launched a second time; if A opens, it is launched again after C.
      if (!firstOpened && entry == entries.front()) firstOpened = application->path;
      continue;
    }
    addLog("could not open the allowed application - " + entry +
           (application ? "" : " (no installed application has that name)"));
    unopened.push_back(entry);
  }
  // One success is enough: with three entries and two failures, 2 differs from 3 and the count
  // goes on.
  if (unopened.size() == entries.size()) {
    std::string list;
    for (const std::string& entry : unopened) list += (list.empty() ? "" : ", ") + entry;
    addLog("none of the applications of " + name + " could be opened (" + list +
           "): it is timed on the blocking window");
    return false;
  }
  // The first once more, so that it ends up in front.
  if (firstOpened) workspace().launchApplication(*firstOpened);

  // Armed after the last return of false, so a count kept on the blocking window has no
  // application check running.
  timerAllowAppForActivity_.start(1.0, true, [this] {
    if (shell()) frontApplicationTick(AppCheck::routine);
  });
  // Only the first address is opened. A refused one is logged and the result is still true, since
  // the applications carry the count.
  if (urls && !urls->empty()) {
    if (std::optional<std::string> address = allowedAddressToOpen(urls->front()))
      workspace().openUrl(*address);
    else
      addLog("not opening the allowed address - " + urls->front());
  }
  return true;
}

void Enforcement::stopTimerActivitiesChecks() {
  timerAllowUrlForActivity_.stop();
  timerAllowAppForActivity_.stop();
}

void Enforcement::stop() {
  // The timers are listed by hand: one added to the class must be added here too, or it would go
  // on ticking after the stop.
  for (os::MainQueueTimer* timer : {&timerAllowUrl_, &timerAllowUrlForActivity_, &timerBlockUrl_,
                                    &timerCheckAllowedApps_, &timerAllowAppForActivity_})
    timer->stop();
}

void Enforcement::showFocusAppBlockNotification(const std::string& blockedName) {
  // The list holds names, so two applications with the same running name share one notification.
  if (!takeAppBlockNotification(arrNotificationShownForApps_, blockedName)) return;
  const std::string text =
      interfaceText("common", "appBlockNotificationTitle").value_or(kAppBlockNotificationTitle);
  os::Host::current().userNotifications().deliver(
      appBlockNotificationTitle(text, blockedName, runningFocusTypeName()), "", true);
}

Enforcement& enforcement() {
  // The lock spans the test and the making, so two threads cannot each make an instance. The
  // returned reference owns nothing; ask again rather than keep it across a relaunch.
  std::lock_guard lock(madeOnceLock());
  std::shared_ptr<Enforcement>& made = programState().enforcement;
  if (!made) made = std::make_shared<Enforcement>();
  return *made;
}

}  // namespace app
