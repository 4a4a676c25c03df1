// Focus blocks from their start to their end, and the automatic Pomodoro offer.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/commonWindowController.h"
#include "app/controls/view_extensions.h"
#include "app/focus/focus_types.h"
#include "app/focus/focusCompletedVc.h"
#include "app/focus/pomodoroVc.h"
#include "app/focus/pomodoroWindowController.h"
#include "app/focus/pomodoro_offer.h"
#include "app/preferences/focusPreferencesVc.h"
#include "app/preferences/focus_type_rules.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/formatting.h"
#include "app/shared/local_time_text.h"
#include "app/shared/power_assertions.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "app/shared/time_of_day.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/calendar.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/color.h"
#include "platform/ui/window.h"

namespace app {

namespace {

int64_t wholeSecondsSinceStart(os::Date end) {
  return static_cast<int64_t>(std::trunc(end.since(startFocusModeTime.value_or(end))));
}

}  // namespace

void AppDelegate::startFocusModeOfType(int64_t index, int64_t minutes, const std::string& intention,
                                       FocusStartPath path) {
  if (index < 0 || static_cast<size_t>(index) >= arrFocusType.size()) return;
  const auto at = static_cast<size_t>(index);
  const bool meeting = path == FocusStartPath::meeting;
  // A block whose completion questions were never answered: its row, and its window closed.
  if (auto screen = focusCompletedVcObj()) screen->recordUnansweredBlock();

  const os::Date now = os::Host::current().clock().now();
  startFocusModeTime = now;
  if (meeting) {
    endFocusModeTime.reset();
  } else {
    endFocusModeTime = now.adding(static_cast<double>(minutes) * 60.0);
  }
  for (size_t i = 0; i < arrFocusType.size(); ++i) {
    if (i == at) {
      arrFocusType[i]["isOn"] = os::Value::boolean(true);
    } else if (path == FocusStartPath::pomodoro) {
      arrFocusType[i]["isOn"] = os::Value::boolean(false);
    }
  }
  setStatusButtonFocusStyle(arrFocusType[at]);
  os::stopAndForget(timerForFocusMode);
  isFocusTimeType = FocusModeTimeType::_END_TIME_;
  if (meeting) {
    focusModeMinutesToPerform = 0;
    ++focusLengthGeneration_;
  } else {
    setFocusModeTimer(std::nullopt, minutes);
  }
  isFocusModeStartedFromPomodoroMode = path == FocusStartPath::pomodoro;
  focusModeStartted();
  saveFocusTypes();
  whatToAchieveInFocusBlock = intention;
  focusTabFollowsRunningState(true);
}

void AppDelegate::setStatusButtonFocusStyle(const focusTypeEntry& type) {
  if (!statusbutton) return;
  auto color = type.find("color");
  const std::string* text = color != type.end() ? color->second.asString() : nullptr;
  statusbutton->setWantsLayer(true);
  statusbutton->setBackgroundColor(colorFromHexText(text ? *text : std::string()));
  statusbutton->setTitle(buttonStatusStateFocusText);
  statusbutton->setImagePosition(ui::ImagePosition::imageLeft);
}

void AppDelegate::setFocusModeTimer(std::optional<int64_t> hour, std::optional<int64_t> minute) {
  focusModeMinutesToPerform = minute.value_or(0);
  os::stopAndForget(timerForFocusMode);
  const double interval = hour     ? static_cast<double>(*hour) * 3600.0
                          : minute ? static_cast<double>(*minute) * 60.0
                                   : 3600.0;
  const uint64_t armedFor = ++focusLengthGeneration_;
  timerForFocusMode = os::scheduledTimerOnNewThread(
      interval, false,
      [armedFor](os::Timer&) {
        os::DispatchQueue::main().async([armedFor] {
          if (AppDelegate* d = appdelegate()) d->focusModeTimerFinished(armedFor);
        });
      },
      kFocusLengthTimerLabel);
}

void AppDelegate::focusModeTimerFinished(uint64_t armedFor) {
  // The block this timer was armed for has already ended: an abort or another end ran while its
  // firing waited for the main queue.
  if (armedFor != focusLengthGeneration_) return;
  focusModeFinished(false);
}

void AppDelegate::focusModeStartted() {
  isAutoMeetingsModeStarted = false;
  addLog("focus mode Started until - " +
         (endFocusModeTime ? os::DateFormatter("hh:mm a").string(*endFocusModeTime) : std::string()));
  fillAllowUrlArray();
  fillAllowAppArray();
  arrNotificationShownForApps.clear();
  focusEnforcementStarted();
  if (ui::Window* pomodoro = isPomodoroWindowLodded ? shownWindow(pomodoroWindowControllerObj().get()) : nullptr)
    pomodoro->close();
}

namespace {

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

void AppDelegate::fillAllowUrlArray() { fillAllowList(isAllowedAllUrlsInFocus, allowUrl, "isAllowedAllUrls", "urlsArray"); }

void AppDelegate::fillAllowAppArray() { fillAllowList(isAllowedAllAppsInFocus, allowAppsPath, "isAllowedAllApps", "appsArray"); }

void AppDelegate::focusModeFinished(bool fromShutOff) {
  const os::Date now = os::Host::current().clock().now();
  addLog("focus mode finished");
  const std::string name = endRunningBlock(now);

  if (isAutoMeetingsModeStarted) {
    addEntryInCsv({.logType = "focus block",
                   .activity = name,
                   .durationInSeconds = std::to_string(focusModeActualDurationPerformed),
                   .startTime = localTimeText(startFocusModeTime.value_or(now)),
                   .workAchieved = "Meeting using {" + appUsedInAutoMeetingFocusMode + "}"});
    return;
  }
  if (fromShutOff) {
    addEntryInCsv({.logType = "focus block",
                   .activity = name,
                   .durationInSeconds = std::to_string(focusModeActualDurationPerformed),
                   .startTime = localTimeText(startFocusModeTime.value_or(now))});
  } else {
    os::DispatchQueue::main().async([name] {
      AppDelegate* d = appdelegate();
      if (!d) return;
      d->showFocusCompletedView();
      if (auto screen = focusCompletedVcObj()) screen->resetData(name, false);
      ui::Application::shared().activateIgnoringOtherApps();
    });
  }
  isAutoMeetingsModeStarted = false;
  appUsedInAutoMeetingFocusMode.clear();
}

void AppDelegate::focusModeAborted() {
  addLog("focus mode Aborted");
  endRunningBlock(os::Host::current().clock().now());
  isAutoMeetingsModeStarted = false;
  appUsedInAutoMeetingFocusMode.clear();
}

std::string AppDelegate::endRunningBlock(os::Date now) {
  endFocusModeTime.reset();
  os::stopAndForget(timerForFocusMode);
  ++focusLengthGeneration_;
  focusModeActualDurationPerformed = wholeSecondsSinceStart(now);
  const std::string name = runningFocusTypeName();
  for (focusTypeEntry& entry : arrFocusType)
    if (isTrueIn(entry, "isOn")) entry["isOn"] = os::Value::boolean(false);
  focusTabFollowsRunningState(false);
  os::DispatchQueue::main().async([] {
    AppDelegate* d = appdelegate();
    if (!d || !d->statusbutton) return;
    d->statusbutton->setBackgroundColor(ui::Color::clear());
    d->statusbutton->setTitle("");
  });
  isFocusTimeType = FocusModeTimeType::_NONE_;
  os::stopAndForget(timerAllowUrl);
  os::stopAndForget(timerCheckAllowedApps);
  return name;
}

void AppDelegate::showFocusCompletedView() {
  auto wc = getEndFocusModeWindowControllerObj();
  if (!wc) return;
  wc->setContentViewController(focusCompletedVcObj());
  if (ui::Window* window = wc->window()) window->setStyleMask(window->styleMask() & ~ui::StyleMask::closable);
  wc->showWindow();
}

void AppDelegate::schedulePomodoroOffer(double seconds) {
  const uint64_t generation = ++pomodoroOfferGeneration;
  os::performAfterDelay(seconds, [generation] {
    AppDelegate* d = appdelegate();
    if (d && d->pomodoroOfferGeneration == generation) d->showAutoPomodoroModeView();
  });
}

void AppDelegate::showAutoPomodoroModeView() {
  addLog("Initiating Auto Pomodoro Mode View.");
  if (const Gate* gate = firstClosedGate(pomodoroOfferGates())) {
    addLog(gate->log);
    if (gate->retry) schedulePomodoroOffer(kPomodoroOfferRetrySeconds);
    if (gate->callStyle) setStatusButtonCallStyle();
    return;
  }
  showPomodoroWindow();
}

void AppDelegate::menuShowPomodoroModeView() {
  addLog("Initiating Pomodoro Mode View.");
  if (isFocusModeOn()) {
    addLog("Focus Mode Is On.");
    return;
  }
  if (focusModeStartWindowLodded) {
    if (shownWindow(startingFocusWindowControllerObj().get())) {
      addLog("focusModeStartWindowLodded .Pomodoro Mode View cancelled");
      return;
    }
  }
  showPomodoroWindow();
}

void AppDelegate::showPomodoroWindow() {
  if (auto wc = pomodoroWindowControllerObj()) {
    wc->setContentViewController(pomodoroVcObj());
    wc->showWindow();
  }
  ui::Application::shared().activateIgnoringOtherApps();
}

}  // namespace app
