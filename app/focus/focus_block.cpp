#include "app/focus/focus_block.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "app/controls/commonWindowController.h"
#include "app/controls/view_extensions.h"
#include "app/focus/app_blocking.h"
#include "app/focus/focusCompletedVc.h"
#include "app/focus/focus_types.h"
#include "app/focus/pomodoroWindowController.h"
#include "app/shared/application_names.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/interface_texts.h"
#include "app/shared/local_time_text.h"
#include "platform/os/calendar.h"
#include "platform/os/runloop.h"
#include "platform/ui/window.h"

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

void showFocusCompletedView() {
  auto wc = getEndFocusModeWindowControllerObj();
  if (!wc) return;
  wc->setContentViewController(focusCompletedVcObj());
  if (ui::Window* window = wc->window()) window->setStyleMask(window->styleMask() & ~ui::StyleMask::closable);
  wc->showWindow();
}

}  // namespace

FocusBlock& focusBlock() {
  std::lock_guard lock(madeOnceLock());
  std::shared_ptr<FocusBlock>& block = programState().focusBlock;
  if (!block) block = std::make_shared<FocusBlock>();
  return *block;
}

void FocusBlock::start(int64_t index, int64_t minutes, const std::string& intention, FocusStartPath path) {
  if (index < 0 || static_cast<size_t>(index) >= arrFocusType.size()) return;
  const auto at = static_cast<size_t>(index);
  const bool meeting = path == FocusStartPath::meeting;
  // A block whose completion questions were never answered: its row, and its window closed.
  if (auto screen = focusCompletedVcObj()) screen->recordUnansweredBlock();

  const os::Date started = now();
  startFocusModeTime = started;
  if (meeting) {
    endFocusModeTime.reset();
  } else {
    endFocusModeTime = started.adding(static_cast<double>(minutes) * 60.0);
  }
  for (size_t i = 0; i < arrFocusType.size(); ++i) {
    if (i == at) {
      arrFocusType[i]["isOn"] = os::Value::boolean(true);
    } else if (path == FocusStartPath::pomodoro) {
      arrFocusType[i]["isOn"] = os::Value::boolean(false);
    }
  }
  if (Shell* application = shell()) application->setStatusButtonFocusStyle(arrFocusType[at]);
  timerForFocusMode.stop();
  isFocusTimeType = FocusModeTimeType::_END_TIME_;
  if (meeting) {
    focusModeMinutesToPerform = 0;
  } else {
    setFocusModeTimer(std::nullopt, minutes);
  }
  isFocusModeStartedFromPomodoroMode = path == FocusStartPath::pomodoro;
  focusModeStartted();
  saveFocusTypes();
  whatToAchieveInFocusBlock = intention;
  if (Shell* application = shell()) application->focusTabFollowsRunningState(true);
}

void FocusBlock::setFocusModeTimer(std::optional<int64_t> hour, std::optional<int64_t> minute) {
  focusModeMinutesToPerform = minute.value_or(0);
  const double interval = hour     ? static_cast<double>(*hour) * 3600.0
                          : minute ? static_cast<double>(*minute) * 60.0
                                   : 3600.0;
  timerForFocusMode.start(interval, false, [this] {
    if (shell()) finish(false);
  });
}

void FocusBlock::focusModeStartted() {
  isAutoMeetingsModeStarted = false;
  addLog("focus mode Started until - " +
         (endFocusModeTime ? os::DateFormatter("hh:mm a").string(*endFocusModeTime) : std::string()));
  fillAllowUrlArray();
  fillAllowAppArray();
  arrNotificationShownForApps.clear();
  // A disallowed application already in front is dealt with at once.
  if (Shell* application = shell()) application->frontApplicationChanged();
  timerCheckAllowedApps.start(1.0, true, [this] {
    if (shell()) checkAllowedApp();
  });
  if (ui::Window* pomodoro =
          isPomodoroWindowLodded ? shownWindow(pomodoroWindowControllerObj().get()) : nullptr)
    pomodoro->close();
}

void FocusBlock::fillAllowUrlArray() {
  fillAllowList(isAllowedAllUrlsInFocus, allowUrl, "isAllowedAllUrls", "urlsArray");
}

void FocusBlock::fillAllowAppArray() {
  fillAllowList(isAllowedAllAppsInFocus, allowAppsPath, "isAllowedAllApps", "appsArray");
}

void FocusBlock::finish(bool fromShutOff) {
  addLog("focus mode finished");
  const std::string name = endRunningBlock(now());

  if (isAutoMeetingsModeStarted) {
    StatisticsRow row = blockRow("focus block", name);
    row.workAchieved = meetingWork(appUsedInAutoMeetingFocusMode);
    addEntryInCsv(row);
    return;
  }
  if (fromShutOff) {
    addEntryInCsv(blockRow("focus block", name));
  } else {
    os::DispatchQueue::main().async([name] {
      if (!shell()) return;
      showFocusCompletedView();
      if (auto screen = focusCompletedVcObj()) screen->resetData(name, false);
      activateApplication();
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
  isAutoMeetingsModeStarted = true;
  appUsedInAutoMeetingFocusMode = application;
}

std::optional<std::string> FocusBlock::meetingApplication() const {
  if (!isAutoMeetingsModeStarted) return std::nullopt;
  return appUsedInAutoMeetingFocusMode;
}

void FocusBlock::forgetMeeting() {
  isAutoMeetingsModeStarted = false;
  appUsedInAutoMeetingFocusMode.clear();
}

StatisticsRow FocusBlock::blockRow(const char* logType, const std::string& activity) const {
  return {.logType = logType,
          .activity = activity,
          .durationInSeconds = std::to_string(focusModeActualDurationPerformed),
          .startTime = localTimeText(startFocusModeTime.value_or(now()))};
}

std::string FocusBlock::meetingWork(const std::string& application) {
  return "Meeting using {" + application + "}";
}

std::string FocusBlock::endRunningBlock(os::Date end) {
  endFocusModeTime.reset();
  timerForFocusMode.stop();
  focusModeActualDurationPerformed =
      static_cast<int64_t>(std::trunc(end.since(startFocusModeTime.value_or(end))));
  const std::string name = runningFocusTypeName();
  for (focusTypeEntry& entry : arrFocusType)
    if (isTrueIn(entry, "isOn")) entry["isOn"] = os::Value::boolean(false);
  if (Shell* application = shell()) application->focusTabFollowsRunningState(false);
  os::DispatchQueue::main().async([] {
    if (Shell* application = shell()) application->setStatusButtonPlainStyle();
  });
  isFocusTimeType = FocusModeTimeType::_NONE_;
  timerAllowUrl.stop();
  timerCheckAllowedApps.stop();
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
  if (isAllowedAllAppsInFocus) return;
  std::optional<FrontApplication> front = frontApplication();
  if (!front) return;
  if (focusRuleAllows(front->key, false, allowAppsPath)) return;
  os::Host::current().workspace().hide(front->application.pid);
  showFocusAppBlockNotification(runningApplicationName(front->application));
  timerAllowUrl.stop();
}

void FocusBlock::showFocusAppBlockNotification(const std::string& blockedName) {
  if (!takeAppBlockNotification(arrNotificationShownForApps, blockedName)) return;
  const std::string text =
      interfaceText("common", "appBlockNotificationTitle").value_or(kAppBlockNotificationTitle);
  os::Host::current().userNotifications().deliver(
      appBlockNotificationTitle(text, blockedName, runningFocusTypeName()), "", true);
}

}  // namespace app
