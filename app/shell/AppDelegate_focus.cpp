// The end of a focus block and the automatic Pomodoro offer.
#include <cmath>

#include "app/controls/commonWindowController.h"
#include "app/focus/focusCompletedVc.h"
#include "app/focus/pomodoroVc.h"
#include "app/focus/pomodoroWindowController.h"
#include "app/shared/AVMonitor.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/local_time_text.h"
#include "app/shared/power_assertions.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "app/shared/time_of_day.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/color.h"
#include "platform/ui/window.h"

namespace app {

void AppDelegate::focusModeFinished(bool fromShutOff) {
  const os::Date now = os::Host::current().clock().now();
  addLog("focus mode finished");
  endFocusModeTime.reset();
  os::stopAndForget(timerForFocusMode);
  const os::Date started = startFocusModeTime.value_or(now);
  focusModeActualDurationPerformed = static_cast<int64_t>(std::trunc(now.since(started)));

  std::string name;
  bool found = false;
  for (focusTypeEntry& entry : arrFocusType) {
    if (!isTrueIn(entry, "isOn")) continue;
    if (!found) {
      if (const std::string* n = focusTypeName(entry)) name = *n;
      found = true;
    }
    entry["isOn"] = os::Value::boolean(false);
  }

  os::DispatchQueue::main().async([] {
    AppDelegate* d = appdelegate();
    if (!d || !d->statusbutton) return;
    d->statusbutton->setBackgroundColor(ui::Color::clear());
    d->statusbutton->setTitle("");
  });
  isFocusTimeType = FocusModeTimeType::_NONE_;
  os::stopAndForget(timerAllowUrl);
  os::stopAndForget(timerCheckAllowedApps);

  const std::string duration = std::to_string(focusModeActualDurationPerformed);
  const std::string startText = localTimeText(started);
  if (isAutoMeetingsModeStarted) {
    addEntryInCsv({.logType = "focus block",
                   .activity = name,
                   .durationInSeconds = duration,
                   .startTime = startText,
                   .workAchieved = "Meeting using {" + appUsedInAutoMeetingFocusMode + "}"});
    return;
  }
  if (fromShutOff) {
    addEntryInCsv({.logType = "focus block", .activity = name, .durationInSeconds = duration, .startTime = startText});
  } else {
    os::DispatchQueue::main().async([name] {
      AppDelegate* d = appdelegate();
      if (!d) return;
      // The completion screen fills itself for `name` once the focus chapters build it.
      (void)name;
      d->showFocusCompletedView();
      ui::Application::shared().activateIgnoringOtherApps();
    });
  }
  isAutoMeetingsModeStarted = false;
  appUsedInAutoMeetingFocusMode.clear();
}

void AppDelegate::showFocusCompletedView() {
  auto wc = getEndFocusModeWindowControllerObj();
  if (!wc) return;
  wc->setContentViewController(focusCompletedVcObj());
  if (ui::Window* window = wc->window()) window->setStyleMask(window->styleMask() & ~ui::StyleMask::closable);
  wc->showWindow();
}

void AppDelegate::showAutoPomodoroModeView() {
  addLog("Initiating Auto Pomodoro Mode View.");
  auto retry = [] {
    os::performAfterDelay(600.0, [] {
      if (AppDelegate* d = appdelegate()) d->showAutoPomodoroModeView();
    });
  };
  if (isFocusModeOn()) {
    addLog("Focus Mode Is On: Pomodoro Mode View cancelled");
    retry();
    return;
  }
  std::shared_ptr<AVMonitor> monitor = avmonitor();
  if (monitor->isMicOn() || monitor->isACameraOn()) {
    addLog("Mic/Camera Is On: Pomodoro Mode View cancelled");
    retry();
    setStatusButtonCallStyle();
    return;
  }
  if (isPreventUserIdleDisplaySleepOn()) {
    addLog("PreventUserIdleDisplaySleep is On: Pomodoro Mode View cancelled");
    retry();
    return;
  }
  if (focusModeStartWindowLodded) {
    auto start = startingFocusWindowControllerObj();
    if (start && start->isWindowLoaded() && start->window() && start->window()->isVisible()) {
      addLog("focusModeStartWindowLodded .Auto Pomodoro Mode View cancelled");
      retry();
      return;
    }
  }
  if (isShutOffTimeGoing()) {
    addLog("This is Shut Off time. Auto Pomodoro Mode View cancelled");
    return;
  }
  if (auto wc = pomodoroWindowControllerObj()) {
    wc->setContentViewController(pomodoroVcObj());
    wc->showWindow();
  }
  ui::Application::shared().activateIgnoringOtherApps();
}

}  // namespace app
