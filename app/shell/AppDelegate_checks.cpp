// The 5-second timers: the scheduler, the reactivation check and the password-expiry check.
#include "app/shared/debug_log.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"

namespace app {

void AppDelegate::setRepeatingCheckTimer(std::function<void()> action, os::TimerRef& timer,
                                         const char* label) {
  // Armed on a thread of its own; the handle comes back at once, so the main queue can stop it
  // before that thread has armed it.
  timer = os::scheduledTimerOnNewThread(
      kCheckInterval, true, [action = std::move(action)](os::Timer&) { action(); }, label);
}

void AppDelegate::setBackgroundThreadTimer() {
  // One scheduler per process.
  if (timerBackgroundThread && timerBackgroundThread->isValid()) return;
  setRepeatingCheckTimer(backgroundThread, timerBackgroundThread, kSchedulerTimerLabel);
}

void AppDelegate::backgroundThread() {
  os::DispatchQueue::main().async([] {
    if (AppDelegate* d = appdelegate()) d->schedulerTick();
  });
}

void AppDelegate::checkFourHourActivateTime() {
  backgroundThread();
  // Behind the tick.
  os::DispatchQueue::main().async([] {
    if (AppDelegate* d = appdelegate()) d->reactivationDeadlineTest();
  });
}

void AppDelegate::checkTwentyFourHourActivateTime() {
  os::DispatchQueue::main().async([] {
    if (AppDelegate* d = appdelegate()) d->passwordExpiryTest();
  });
}

void AppDelegate::reactivationDeadlineTest() {
  os::Host& host = os::Host::current();
  os::UserDefaults& defaults = host.defaults();
  std::optional<os::Date> deadline = defaults.date(kUserdefaults4HourReActivateTime);
  if (!deadline) {
    os::stopAndForget(timerCheckReactivateTime);
    return;
  }
  if (host.clock().now() < *deadline) return;
  os::stopAndForget(timerCheckReactivateTime);
  defaults.set(kUserdefaultsIsAppEnabled, os::Value::boolean(true));
  defaults.remove(kUserdefaults4HourReActivateTime);
  addLog("App Reactivated after 4 hours");
  quitAndRestartApp();
}

void AppDelegate::passwordExpiryTest() {
  os::Host& host = os::Host::current();
  os::UserDefaults& defaults = host.defaults();
  std::optional<os::Date> deadline = defaults.date(kUserdefaults24HoursClearPasswordTime);
  if (!deadline) {
    os::stopAndForget(timerCheckClearPasswordTime);
    return;
  }
  if (host.clock().now() < *deadline) return;
  os::stopAndForget(timerCheckClearPasswordTime);
  defaults.remove(kUserdefaults24HoursClearPasswordTime);
  defaults.remove(kUserdefaultsAppPassword);
  addLog("password is cleard after 24 hours");
}

void AppDelegate::menuItem_Reactivate() {
  os::stopAndForget(timerCheckReactivateTime);
  os::UserDefaults& defaults = os::Host::current().defaults();
  defaults.set(kUserdefaultsIsAppEnabled, os::Value::boolean(true));
  defaults.remove(kUserdefaults4HourReActivateTime);
  addLog("App Reactivated by user from top menu");
  quitAndRestartApp();
}

}  // namespace app
