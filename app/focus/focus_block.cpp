#include "app/focus/focus_block.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/focus/app_blocking.h"
#include "app/focus/focus_types.h"
#include "app/focus/front_browser.h"
#include "app/routine/mainWindowController.h"
#include "app/shared/application_names.h"
#include "app/shared/debug_log.h"
#include "app/shared/interface_texts.h"
#include "app/shared/local_time_text.h"
#include "app/shared/time_of_day.h"
#include "platform/os/calendar.h"
#include "platform/os/runloop.h"

namespace app {

namespace {

os::Date now() { return os::Host::current().clock().now(); }

void fillAllowList(bool& allowAll, std::vector<std::string>& list, const char* flagKey, const char* listKey) {
  allowAll = false;
  list.clear();
  std::optional<size_t> running = runningFocusTypeIndex();
  if (!running) return;
  const focusTypeEntry& type = arrFocusType[*running];
  allowAll = isTrueIn(type, flagKey);
  list = stringListIn(type, listKey);
}

}  // namespace

std::optional<os::Date> FocusBlock::untilTime() const {
  if (state_.isFocusTimeType != FocusModeTimeType::_END_TIME_) return std::nullopt;
  return state_.endFocusModeTime;
}

void FocusBlock::start(int64_t index, int64_t minutes, const std::string& intention, FocusStartPath path) {
  if (index < 0 || static_cast<size_t>(index) >= arrFocusType.size()) return;
  // What a cover (the routines, a break, the night) keeps from the user starts nothing under it.
  if (isBlockingWindowVisible()) {
    addLog("Focus mode not started: a covering screen is up");
    return;
  }
  const auto at = static_cast<size_t>(index);
  // A block whose completion questions were never answered: its row, and its window closed.
  if (windows_) windows_->recordUnansweredBlock();

  const os::Date started = now();
  const double length = static_cast<double>(minutes) * 60.0;
  if (path == FocusStartPath::meeting) {
    begin(at, path, started, std::nullopt, 0, 0, intention);
  } else {
    begin(at, path, started, started.adding(length), minutes, length, intention);
  }
}

void FocusBlock::begin(size_t at, FocusStartPath path, os::Date started, std::optional<os::Date> plannedEnd,
                       int64_t minutes, double lengthSeconds, const std::string& intention) {
  const bool meeting = path == FocusStartPath::meeting;
  state_.startFocusModeTime = started;
  state_.endFocusModeTime = plannedEnd;
  for (size_t i = 0; i < arrFocusType.size(); ++i) {
    if (i == at) {
      arrFocusType[i]["isOn"] = os::Value::boolean(true);
    } else if (path == FocusStartPath::pomodoro) {
      arrFocusType[i]["isOn"] = os::Value::boolean(false);
    }
  }
  if (Shell* application = shell()) application->setStatusButtonFocusStyle(arrFocusType[at]);
  timerForFocusMode_.stop();
  state_.isFocusTimeType = FocusModeTimeType::_END_TIME_;
  if (meeting) {
    state_.focusModeMinutesToPerform = 0;
  } else {
    state_.focusModeMinutesToPerform = minutes;
    armLengthTimer(lengthSeconds);
  }
  isFocusModeStartedFromPomodoroMode = path == FocusStartPath::pomodoro;
  focusModeStartted();
  saveFocusTypes();
  whatToAchieveInFocusBlock = intention;
  if (Shell* application = shell()) application->focusTabFollowsRunningState(true);
}

void FocusBlock::setFocusModeTimer(std::optional<int64_t> hour, std::optional<int64_t> minute) {
  state_.focusModeMinutesToPerform = minute.value_or(0);
  armLengthTimer(hour     ? static_cast<double>(*hour) * 3600.0
                 : minute ? static_cast<double>(*minute) * 60.0
                          : 3600.0);
}

void FocusBlock::armLengthTimer(double seconds) {
  timerForFocusMode_.start(seconds, false, [this] {
    if (shell()) finish(false);
  });
}

void FocusBlock::focusModeStartted() {
  isAutoMeetingsModeStarted_ = false;
  addLog("focus mode Started until - " + (state_.endFocusModeTime
                                              ? os::DateFormatter("hh:mm a").string(*state_.endFocusModeTime)
                                              : std::string()));
  fillAllowUrlArray();
  fillAllowAppArray();
  arrNotificationShownForApps_.clear();
  // A disallowed application already in front is dealt with at once.
  if (Shell* application = shell()) application->frontApplicationChanged();
  timerCheckAllowedApps_.start(1.0, true, [this] {
    if (shell()) checkAllowedApp();
  });
  if (windows_) windows_->closePomodoro();
}

void FocusBlock::fillAllowUrlArray() {
  fillAllowList(state_.isAllowedAllUrlsInFocus, state_.allowUrl, "isAllowedAllUrls", "urlsArray");
}

void FocusBlock::fillAllowAppArray() {
  fillAllowList(state_.isAllowedAllAppsInFocus, state_.allowAppsPath, "isAllowedAllApps", "appsArray");
}

void FocusBlock::finish(bool fromShutOff) {
  addLog("focus mode finished");
  const std::string name = endRunningBlock(now());

  if (isAutoMeetingsModeStarted_) {
    StatisticsRow row = blockRow("focus block", name);
    row.workAchieved = meetingWork(appUsedInAutoMeetingFocusMode_);
    addEntryInCsv(row);
    return;
  }
  if (fromShutOff) {
    addEntryInCsv(blockRow("focus block", name));
  } else {
    os::DispatchQueue::main().async([windows = windows_, name] {
      if (shell() && windows) windows->showCompletion(name);
    });
  }
  forgetMeeting();
}

void FocusBlock::abort() {
  addLog("focus mode Aborted");
  endRunningBlock(now());
  forgetMeeting();
}

void FocusBlock::markMeeting(const std::string& application) {
  isAutoMeetingsModeStarted_ = true;
  appUsedInAutoMeetingFocusMode_ = application;
}

std::optional<std::string> FocusBlock::meetingApplication() const {
  if (!isAutoMeetingsModeStarted_) return std::nullopt;
  return appUsedInAutoMeetingFocusMode_;
}

void FocusBlock::forgetMeeting() {
  isAutoMeetingsModeStarted_ = false;
  appUsedInAutoMeetingFocusMode_.clear();
}

void FocusBlock::recordWaitingAnswers() {
  if (windows_) windows_->recordAnswersAsTyped();
}

namespace {

// The keys of a handed-over block.
constexpr const char* kHandedName = "name";
constexpr const char* kHandedStart = "start";
constexpr const char* kHandedEnd = "end";
constexpr const char* kHandedMinutes = "minutes";
constexpr const char* kHandedIntention = "intention";
constexpr const char* kHandedPomodoro = "pomodoro";
constexpr const char* kHandedMeeting = "meeting";
constexpr const char* kHandedAt = "relaunchedAt";

}  // namespace

void FocusBlock::handOverForRelaunch() {
  recordWaitingAnswers();
  std::optional<size_t> running = runningFocusTypeIndex();
  if (!running) return;
  const std::string name = runningFocusTypeName();
  const os::Date at = now();
  os::Value::Dict handed{{kHandedName, os::Value::string(name)},
                         {kHandedStart, os::Value::date(state_.startFocusModeTime.value_or(at))},
                         {kHandedMinutes, os::Value::integer(state_.focusModeMinutesToPerform)},
                         {kHandedIntention, os::Value::string(whatToAchieveInFocusBlock)},
                         {kHandedPomodoro, os::Value::boolean(isFocusModeStartedFromPomodoroMode)},
                         {kHandedAt, os::Value::date(at)}};
  if (state_.endFocusModeTime) handed[kHandedEnd] = os::Value::date(*state_.endFocusModeTime);
  if (isAutoMeetingsModeStarted_) handed[kHandedMeeting] = os::Value::string(appUsedInAutoMeetingFocusMode_);
  std::string error;
  if (os::Host::current().defaults().setAndStore(kUserdefaultsRunningFocusBlock,
                                                 os::Value::dict(std::move(handed)), &error)) {
    addLog("focus block handed over to the relaunch: " + name);
    return;
  }
  // Not kept for the next instance: its row now, with the time done so far.
  addLog("The running focus block could not be kept across the relaunch (" + error +
         "); its row is written.");
  finish(true);
}

void FocusBlock::resumeAfterRelaunch() {
  os::UserDefaults& defaults = os::Host::current().defaults();
  if (!defaults.has(kUserdefaultsRunningFocusBlock)) return;
  std::optional<os::Value::Dict> handedDict = defaults.dictionary(kUserdefaultsRunningFocusBlock);
  defaults.remove(kUserdefaultsRunningFocusBlock);
  const os::Value handed = handedDict ? os::Value::dict(std::move(*handedDict)) : os::Value();
  const auto read = [&](const char* key) { return handed.find(key); };
  const os::Value* nameValue = read(kHandedName);
  const os::Value* startValue = read(kHandedStart);
  const std::string* name = nameValue ? nameValue->asString() : nullptr;
  std::optional<os::Date> started = startValue ? startValue->asDate() : std::nullopt;
  if (!name || !started) {
    addLog("The focus block handed over by the relaunch cannot be read; it is dropped.");
    return;
  }
  std::optional<os::Date> plannedEnd = read(kHandedEnd) ? read(kHandedEnd)->asDate() : std::nullopt;
  const int64_t minutes = read(kHandedMinutes) ? read(kHandedMinutes)->asInt().value_or(0) : 0;
  const std::string* intention = read(kHandedIntention) ? read(kHandedIntention)->asString() : nullptr;
  const bool pomodoro = read(kHandedPomodoro) && read(kHandedPomodoro)->asBool().value_or(false);
  const std::string* meeting = read(kHandedMeeting) ? read(kHandedMeeting)->asString() : nullptr;
  std::optional<os::Date> relaunchedAt = read(kHandedAt) ? read(kHandedAt)->asDate() : std::nullopt;

  std::optional<size_t> at;
  for (size_t i = 0; i < arrFocusType.size() && !at; ++i)
    if (const std::string* typeName = focusTypeName(arrFocusType[i]); typeName && *typeName == *name) at = i;
  if (!at || (!meeting && !plannedEnd)) {
    // Nothing to go on with: what was done is kept as a row.
    addLog("The focus block handed over by the relaunch cannot go on; its row is written: " + *name);
    state_.startFocusModeTime = *started;
    state_.focusModeActualDurationPerformed =
        static_cast<int64_t>(std::trunc(relaunchedAt.value_or(*started).since(*started)));
    StatisticsRow row = blockRow("focus block", *name);
    if (meeting) row.workAchieved = meetingWork(*meeting);
    addEntryInCsv(row);
    return;
  }
  addLog("focus block goes on after the relaunch: " + *name);
  const std::string goal = intention ? *intention : std::string();
  if (meeting) {
    begin(*at, FocusStartPath::meeting, *started, std::nullopt, 0, 0, goal);
    markMeeting(*meeting);
    return;
  }
  // Never more left than the whole block, whatever the clock did meanwhile.
  const double left = std::clamp(plannedEnd->since(now()), 0.0, std::max(0.0, plannedEnd->since(*started)));
  begin(*at, pomodoro ? FocusStartPath::pomodoro : FocusStartPath::startScreen, *started, plannedEnd, minutes,
        left, goal);
}

StatisticsRow FocusBlock::blockRow(const char* logType, const std::string& activity) const {
  return {.logType = logType,
          .activity = activity,
          .durationInSeconds = std::to_string(state_.focusModeActualDurationPerformed),
          .startTime = localTimeText(state_.startFocusModeTime.value_or(now()))};
}

std::string FocusBlock::meetingWork(const std::string& application) {
  return "Meeting using {" + application + "}";
}

std::string FocusBlock::endRunningBlock(os::Date end) {
  // A hand-over this instance outlived (its relaunch did not come) must not bring the block back.
  if (os::UserDefaults& defaults = os::Host::current().defaults();
      defaults.has(kUserdefaultsRunningFocusBlock))
    defaults.remove(kUserdefaultsRunningFocusBlock);
  state_.endFocusModeTime.reset();
  timerForFocusMode_.stop();
  state_.focusModeActualDurationPerformed =
      static_cast<int64_t>(std::trunc(end.since(state_.startFocusModeTime.value_or(end))));
  const std::string name = runningFocusTypeName();
  for (focusTypeEntry& entry : arrFocusType)
    if (isTrueIn(entry, "isOn")) entry["isOn"] = os::Value::boolean(false);
  if (Shell* application = shell()) application->focusTabFollowsRunningState(false);
  os::DispatchQueue::main().async([] {
    if (Shell* application = shell()) application->setStatusButtonPlainStyle();
  });
  state_.isFocusTimeType = FocusModeTimeType::_NONE_;
  timerAllowUrl_.stop();
  timerCheckAllowedApps_.stop();
  return name;
}

std::optional<FrontApplication> frontApplication() {
  os::Workspace& workspace = os::Host::current().workspace();
  std::optional<os::RunningApplication> front = workspace.frontmostApplication();
  if (!front) return std::nullopt;
  std::optional<std::string> key = runningApplicationKey(*front);
  if (!key) return std::nullopt;
  return FrontApplication{std::move(*front), std::move(*key)};
}

void FocusBlock::checkAllowedApp() {
  if (state_.isAllowedAllAppsInFocus) return;
  std::optional<FrontApplication> front = frontApplication();
  if (!front) return;
  if (focusRuleAllows(front->key, false, state_.allowAppsPath)) return;
  os::Host::current().workspace().hide(front->application.pid);
  showFocusAppBlockNotification(runningApplicationName(front->application));
  timerAllowUrl_.stop();
}

Allowances FocusBlock::allowances(std::vector<std::string> routineAllowApps,
                                  std::vector<os::InstalledApplication> installed) const {
  return Allowances{state_.isAllowedAllAppsInFocus, state_.allowAppsPath, std::move(routineAllowApps),
                    std::move(installed)};
}

void FocusBlock::frontApplicationDecided(const FrontApplicationDecision& decision,
                                         const os::RunningApplication& front) {
  if (decision.notify) showFocusAppBlockNotification(runningApplicationName(front));
  if (decision.stopFocusSites) timerAllowUrl_.stop();
  if (decision.start != BrowserCheck::focusSites) return;
  // Each firing posts its tick, so the tick runs behind what the main queue holds already.
  timerAllowUrl_.start(1.0, true, [] {
    os::DispatchQueue::main().async([] {
      if (shell()) focusBlock().checkInBackground();
    });
  });
}

void FocusBlock::checkInBackground() {
  if (!isFocusModeOn()) return timerAllowUrl_.stop();
  if (state_.isAllowedAllUrlsInFocus) return;
  const std::string endTime =
      focusModeEndTimeText(state_.isFocusTimeType, state_.endFocusModeTime, shutOffTime, now());
  const std::string name = runningFocusTypeName();
  FrontBrowser front = frontBrowser();
  if (front.kind == Front::unknown) return;
  if (front.kind == Front::notBrowser) return timerAllowUrl_.stop();
  std::optional<std::string> url = activeTab(front.browser);
  if (!url || !mustLeaveAllowedSites(front.browser, *url, state_.allowUrl, alwaysAllowedPages())) return;
  redirect(front.browser, {.oldUrl = *url, .focusModeEndTime = endTime, .focusMode = name});
}

void FocusBlock::stopTimers() {
  for (os::MainQueueTimer* timer : {&timerAllowUrl_, &timerCheckAllowedApps_, &timerForFocusMode_})
    timer->stop();
}

void FocusBlock::showFocusAppBlockNotification(const std::string& blockedName) {
  if (!takeAppBlockNotification(arrNotificationShownForApps_, blockedName)) return;
  const std::string text =
      interfaceText("common", "appBlockNotificationTitle").value_or(kAppBlockNotificationTitle);
  os::Host::current().userNotifications().deliver(
      appBlockNotificationTitle(text, blockedName, runningFocusTypeName()), "", true);
}

}  // namespace app
