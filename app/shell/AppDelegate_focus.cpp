// The application object's focus operations, forwarded to the block's runner, and what the
// desktop may show, forwarded to the enforcement; the status button's focus look, and the
// automatic Pomodoro offer.
#include <string>

#include "app/controls/commonWindowController.h"
#include "app/controls/view_extensions.h"
#include "app/focus/enforcement.h"
#include "app/focus/focus_block.h"
#include "app/focus/focus_types.h"
#include "app/focus/pomodoroVc.h"
#include "app/focus/pomodoroWindowController.h"
#include "app/focus/pomodoro_offer.h"
#include "app/preferences/focusPreferencesVc.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/formatting.h"
#include "app/shared/power_assertions.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/color.h"
#include "platform/ui/window.h"

namespace app {

void AppDelegate::startFocusModeOfType(int64_t index, int64_t minutes, const std::string& intention,
                                       FocusStartPath path) {
  focusBlock().start(index, minutes, intention, path);
}

void AppDelegate::focusModeFinished(bool fromShutOff) { focusBlock().finish(fromShutOff); }

void AppDelegate::focusModeAborted() { focusBlock().abort(); }

void AppDelegate::fillAllowUrlArray() { focusBlock().fillAllowUrlArray(); }

void AppDelegate::fillAllowAppArray() { focusBlock().fillAllowAppArray(); }

void AppDelegate::frontApplicationChanged() { enforcement().frontApplicationChanged(); }

bool AppDelegate::startTimerActivitiesAllowedApp() { return enforcement().startTimerActivitiesAllowedApp(); }

void AppDelegate::stopTimerActivitiesChecks() { enforcement().stopTimerActivitiesChecks(); }

void AppDelegate::setStatusButtonFocusStyle(const focusTypeEntry& type) {
  if (!statusbutton) return;
  statusbutton->setWantsLayer(true);
  // A type without a colour hands colorFromHexText an empty text.
  statusbutton->setBackgroundColor(colorFromHexText(type.color.value_or("")));
  statusbutton->setTitle(buttonStatusStateFocusText);
  statusbutton->setImagePosition(ui::ImagePosition::imageLeft);
}

void AppDelegate::schedulePomodoroOffer(double seconds) {
  // Fires once; a further try comes about only when showAutoPomodoroModeView arms the timer again.
  pomodoroOffer_.start(seconds, false, [this] { showAutoPomodoroModeView(); });
}

void AppDelegate::showAutoPomodoroModeView() {
  addLog("Initiating Auto Pomodoro Mode View.");
  // Only the first closed gate counts, so the order of pomodoroOfferGates decides which reason is
  // logged and whether the offer survives. One with retry set puts it off by 600 seconds: held
  // back at 10:00, it is tried at 10:10, and again every ten minutes while such a gate stays
  // closed. One without retry drops this offer.
  if (const Gate* gate = firstClosedGate(pomodoroOfferGates())) {
    addLog(gate->log);
    if (gate->retry) schedulePomodoroOffer(kPomodoroOfferRetrySeconds);
    if (gate->callStyle) setStatusButtonCallStyle();
    return;
  }
  showPomodoroWindow();
}

// Does not go through the automatic offer's gates: just a running focus block or a visible focus
// start window stops it, and a refused request is only logged.
void AppDelegate::menuShowPomodoroModeView() {
  addLog("Initiating Pomodoro Mode View.");
  if (isFocusModeOn()) {
    addLog("Focus Mode Is On.");
    return;
  }
  if (focusModeStartWindowLodded) {
    // The flag alone does not refuse: the controller must also have a shown window, so a flag left
    // set with no window on screen still lets the Pomodoro window open.
    if (shownWindow(startingFocusWindowControllerObj().get())) {
      addLog("focusModeStartWindowLodded .Pomodoro Mode View cancelled");
      return;
    }
  }
  showPomodoroWindow();
}

void AppDelegate::showPomodoroWindow() {
  // Without a window controller nothing is shown, yet the application is still activated below.
  // The content is set before the window is shown, so it never appears without its screen.
  if (auto wc = pomodoroWindowControllerObj()) {
    wc->setContentViewController(pomodoroVcObj());
    wc->showWindow();
  }
  ui::Application::shared().activateIgnoringOtherApps();
}

}  // namespace app
