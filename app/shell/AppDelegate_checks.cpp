// The 5-second timers: the scheduler, the reactivation check and the password-expiry check.
#include "app/shared/debug_log.h"
#include "app/shared/password_store.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"

namespace app {

namespace {

// Whether the deadline under `key` has come; the check's timer is stopped then, and when there is
// no deadline.
bool deadlineReached(const char* key, os::TimerRef& timer) {
  os::Host& host = os::Host::current();
  std::optional<os::Date> deadline = host.defaults().date(key);
  if (deadline && host.clock().now() < *deadline) return false;
  os::stopAndForget(timer);
  return deadline.has_value();
}

}  // namespace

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
  if (deadlineReached(kUserdefaults4HourReActivateTime, timerCheckReactivateTime)) reactivateAfterDeadline();
}

void AppDelegate::passwordExpiryTest() {
  reviewPasswordResetDeadline();
  if (passwordResetPending() && !passwordResetDue()) return;
  os::stopAndForget(timerCheckClearPasswordTime);
  if (passwordResetDue()) clearExpiredPassword();
}

void AppDelegate::reactivateAfterDeadline() {
  os::UserDefaults& defaults = os::Host::current().defaults();
  defaults.set(kUserdefaultsIsAppEnabled, os::Value::boolean(true));
  defaults.remove(kUserdefaults4HourReActivateTime);
  addLog("App Reactivated after 4 hours");
  quitAndRestartApp();
}

void AppDelegate::clearExpiredPassword() { clearPassword(); }

void AppDelegate::watchPasswordResetDeadline() {
  if (timerCheckClearPasswordTime && timerCheckClearPasswordTime->isValid()) return;
  setRepeatingCheckTimer(checkTwentyFourHourActivateTime, timerCheckClearPasswordTime,
                         kClearPasswordTimerLabel);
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
