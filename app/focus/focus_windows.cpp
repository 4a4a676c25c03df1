// The focus window's screens as the status menu's focus rows open them (declared with the screen
// controllers, which the rows reach), and the windows a focus block opens and closes.
#include "app/focus/focus_windows.h"

#include "app/controls/commonWindowController.h"
#include "app/controls/view_extensions.h"
#include "app/focus/abortingFocusModeVc.h"
#include "app/focus/focusCompletedVc.h"
#include "app/focus/pomodoroVc.h"
#include "app/focus/pomodoroWindowController.h"
#include "app/focus/startingFocusModeVc.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/local_time_text.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "platform/os/host.h"
#include "platform/ui/window.h"

namespace app {

namespace {

// The focus window is opened from the preferences and while the last block's completion window
// may still stand, both above the normal level: it is raised to theirs, as the quit window is,
// so that it comes up in front of them.
void showInFocusWindow(const std::shared_ptr<ui::ViewController>& screen) {
  auto wc = startingFocusWindowControllerObj();
  if (!wc) return;
  wc->setContentViewController(screen);
  wc->showWindow();
  if (ui::Window* window = wc->window()) window->setLevelKey(ui::WindowLevelKey::popUpMenu);
}

class FocusScreens final : public FocusBlockWindows {
 public:
  void recordAnswersAsTyped() override {
    if (auto screen = focusCompletedVcObj()) screen->recordAnswersAsTyped();
  }
  void showCompletion(const std::string& name) override {
    if (auto wc = getEndFocusModeWindowControllerObj()) {
      wc->setContentViewController(focusCompletedVcObj());
      if (ui::Window* window = wc->window())
        window->setStyleMask(window->styleMask() & ~ui::StyleMask::closable);
      wc->showWindow();
    }
    if (auto screen = focusCompletedVcObj()) screen->resetData(name, false);
    activateApplication();
  }
  void closePomodoro() override {
    if (ui::Window* pomodoro =
            isPomodoroWindowLodded ? shownWindow(pomodoroWindowControllerObj().get()) : nullptr)
      pomodoro->close();
  }
};

}  // namespace

FocusBlockWindows& focusBlockWindows() {
  static FocusScreens screens;
  return screens;
}

void showStartingFocusMode(int64_t focusModeIndex, const std::string& focusType) {
  addLog("Showing Starting Focus Mode view");
  auto screen = startingFocusModeVcObj();
  showInFocusWindow(screen);
  if (screen) screen->ResetData(focusModeIndex, focusType);
  activateApplication();
}

void showAbortingFocusModeVc() {
  addLog("Showing Abort focus mode view");
  auto screen = abortingFocusModeVcObj();
  showInFocusWindow(screen);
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
