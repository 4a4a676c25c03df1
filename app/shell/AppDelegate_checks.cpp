// The 5-second timers: the scheduler, the reactivation check and the password-expiry check.
#include "app/shared/debug_log.h"
#include "app/shared/password_store.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"

namespace app {

namespace {

// Whether the deadline under `key` has come; the check's timer is stopped then, and when there is
// no deadline.
bool deadlineReached(const char* key, os::MainQueueTimer& timer) {
  os::Host& host = os::Host::current();
  std::optional<os::Date> deadline = host.defaults().date(key);
  if (deadline && host.clock().now() < *deadline) return false;
  timer.stop();
  return deadline.has_value();
}

}  // namespace

void AppDelegate::setBackgroundThreadTimer() {
  // One scheduler per process.
  if (timerBackgroundThread.isArmed()) return;
  timerBackgroundThread.start(kCheckInterval, true, [this] { schedulerTick(); });
}

void AppDelegate::reactivationDeadlineTest() {
  if (deadlineReached(kUserdefaults4HourReActivateTime, timerCheckReactivateTime)) reactivateAfterDeadline();
}

void AppDelegate::passwordExpiryTest() {
  reviewPasswordResetDeadline();
  if (passwordResetPending() && !passwordResetDue()) return;
  timerCheckClearPasswordTime.stop();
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
  if (timerCheckClearPasswordTime.isArmed()) return;
  timerCheckClearPasswordTime.start(kCheckInterval, true, [this] { passwordExpiryTest(); });
}

void AppDelegate::menuItem_Reactivate() {
  timerCheckReactivateTime.stop();
  os::UserDefaults& defaults = os::Host::current().defaults();
  defaults.set(kUserdefaultsIsAppEnabled, os::Value::boolean(true));
  defaults.remove(kUserdefaults4HourReActivateTime);
  addLog("App Reactivated by user from top menu");
  quitAndRestartApp();
}

}  // namespace app
