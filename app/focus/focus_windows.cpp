// The focus window's screens as the status menu's focus rows open them (declared with the screen
// controllers, which the rows reach).
#include "app/focus/abortingFocusModeVc.h"
#include "app/focus/focusCompletedVc.h"
#include "app/focus/pomodoroVc.h"
#include "app/focus/pomodoroWindowController.h"
#include "app/focus/startingFocusModeVc.h"
#include "app/controls/commonWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/local_time_text.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "platform/os/host.h"
#include "platform/ui/window.h"

namespace app {

void showStartingFocusMode(int64_t focusModeIndex, const std::string& focusType) {
  addLog("Showing Starting Focus Mode view");
  auto screen = startingFocusModeVcObj();
  if (auto wc = startingFocusWindowControllerObj()) {
    wc->setContentViewController(screen);
    wc->showWindow();
  }
  if (screen) screen->ResetData(focusModeIndex, focusType);
  activateApplication();
}

void showAbortingFocusModeVc() {
  addLog("Showing Abort focus mode view");
  auto screen = abortingFocusModeVcObj();
  if (auto wc = startingFocusWindowControllerObj()) {
    wc->setContentViewController(screen);
    wc->showWindow();
  }
  if (screen) screen->ResetData();
  activateApplication();
}

void resetPomodoroVcFocusListIfNeeded() {
  if (!isPomodoroWindowLodded) return;
  auto wc = pomodoroWindowControllerObj();
  if (!wc) return;
  ui::Window* w = wc->window();
  if (!w || !w->isVisible()) return;
  auto screen = pomodoroVcObj();
  if (!screen || wc->contentViewController() != screen) return;
  screen->reFillFocusTypeList();
}

}  // namespace app
