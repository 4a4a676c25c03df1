// The 5-second timers: the scheduler, the reactivation check and the password-expiry check.
#include "app/leaving/abort_road.h"
#include "app/shared/debug_log.h"
#include "app/shared/local_time_text.h"
#include "app/shared/password_store.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"

namespace app {

void AppDelegate::setBackgroundThreadTimer() {
  // One scheduler per process.
  if (timerBackgroundThread.isArmed()) return;
  timerBackgroundThread.start(kCheckInterval, true, [this] { schedulerTick(); });
}

// A tick ends in one of three ways: a pending deadline not yet reached leaves the timer running
// for the next look, a reached one stops it and reactivates, and with nothing pending the timer
// just stops.
void AppDelegate::reactivationDeadlineTest() {
  // Reviewed before the tests below, because a changed clock can move the deadline and they must
  // judge the moved one.
  reviewReactivationDeadline();
  const RealTimeDeadline& deadline = emergencyDeactivation();
  if (deadline.pending() && !deadline.reached()) return;
  timerCheckReactivateTime.stop();
  if (deadline.reached()) reactivateAfterDeadline();
}

void AppDelegate::reviewReactivationDeadline() {
  const RealTimeDeadline::Reviewed reviewed = emergencyDeactivation().review();
  if (reviewed.what == RealTimeDeadline::Review::followsRealTime)
    addLog("The clock was changed; the reactivation's deadline follows the time that has passed: " +
           localTimeText(reviewed.date));
  else if (reviewed.what == RealTimeDeadline::Review::broughtBack)
    addLog("The reactivation's deadline lay more than 4 hours ahead; the app reactivates after 4 hours - " +
           localTimeText(reviewed.date));
}

void AppDelegate::passwordExpiryTest() {
  reviewPasswordResetDeadline();
  if (passwordResetPending() && !passwordResetDue()) return;
  timerCheckClearPasswordTime.stop();
  // Asked again after the stop, since this point is also reached when no reset is pending, and
  // then the password stays.
  if (passwordResetDue()) clearExpiredPassword();
}

// The enabled flag is stored and the deadline forgotten before the restart, which ends this
// instance.
void AppDelegate::reactivateAfterDeadline() {
  os::UserDefaults& defaults = os::Host::current().defaults();
  defaults.set(kUserdefaultsIsAppEnabled, os::Value::boolean(true));
  emergencyDeactivation().forget();
  addLog("App Reactivated after 4 hours");
  quitAndRestartApp();
}

void AppDelegate::clearExpiredPassword() { clearPassword(); }

void AppDelegate::watchPasswordResetDeadline() {
  // A repeated call keeps the running timer and its rhythm instead of starting the 5 seconds over.
  if (timerCheckClearPasswordTime.isArmed()) return;
  timerCheckClearPasswordTime.start(kCheckInterval, true, [this] { passwordExpiryTest(); });
}

// Takes the same steps as reactivateAfterDeadline without waiting for the deadline; the check is
// stopped first, so no later tick reactivates a second time.
void AppDelegate::menuItem_Reactivate() {
  timerCheckReactivateTime.stop();
  os::UserDefaults& defaults = os::Host::current().defaults();
  defaults.set(kUserdefaultsIsAppEnabled, os::Value::boolean(true));
  emergencyDeactivation().forget();
  addLog("App Reactivated by user from top menu");
  quitAndRestartApp();
}

}  // namespace app
