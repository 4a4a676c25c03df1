/*
 * Runs the first step of quitting: a ten-second count, held back by a password gate when a
 * password is set, that ends by putting the reason screen into the same window. resetData() either
 * starts the count or lays the gate over the view and leaves startTimer() to be called later.
 */
#include "app/leaving/quitCountDownVc.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/controls/commonWindowController.h"
#include "app/controls/view_extensions.h"
#include "app/leaving/enterPasswordVc.h"
#include "app/leaving/quittingConfirmVc.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/password_store.h"
#include "app/shared/state.h"
#include "platform/ui/backend.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"

namespace app {

quitCountDownVc::quitCountDownVc()
    : countDownScreen(
          "quitCountDownVc",
          {.section = "quitInfo",
           .titleKey = "quittingTitle",
           .title = "Quitting..",
           .infoKey = "quittingCountDownInfo",
           .subTitle = "Are you sure you want to give up on your habits? Please take 10 seconds to "
                       "reflect on whether you are serious about quitting.",
           .cancelKey = "buttonQuitCancelText"}) {}

void quitCountDownVc::resetData() {
  if (!isPasswordSet()) {
    startTimer();
    return;
  }
  // A gate of its own, not the blocking window's; "Main" is registered, as this screen came from it.
  if (!enterPasswordVcObj)
    enterPasswordVcObj =
        ui::Storyboard::named("Main").instantiateController<enterPasswordVc>("enterPasswordVc");
  if (enterPasswordVcObj) enterPasswordVcObj->layOver(*view());
  addLog("Showing enter password view from quit");
  // The count waits for the gate.
  countDown.stop();
  showFullTime(kQuitCountDownSeconds);
}

void quitCountDownVc::startTimer() {
  countDownFrom(kQuitCountDownSeconds, [] {
    // The end of the count uses nothing of this object. The reason screen goes into the window
    // before its reset, which writes to controls that its loadView() creates.
    auto reason = getQuittingConfirmVcObject();
    if (!reason || !setQuitWindowContent(reason)) return;
    reason->resetData();
  });
}

std::shared_ptr<commonWindowController> setQuitWindowContent(std::shared_ptr<ui::ViewController> screen) {
  auto wc = getQuittingWindowObject();
  if (!wc) return nullptr;
  wc->setContentViewController(std::move(screen));
  if (ui::Window* window = wc->window()) {
    std::optional<ui::Screen> on = window->screen();
    // A window that reports no screen is sized for the first one listed, or for 1920 x 1080 when
    // there is none.
    if (!on) {
      std::vector<ui::Screen> all = ui::backend().screens();
      if (!all.empty()) on = all.front();
    }
    window->setContentSize(quitWindowSize(on ? on->frame : ui::Rect(0, 0, 1920, 1080)));
    window->center();
  }
  return wc;
}

// 1366 x 768 gives 819 x 652 after rounding down; 900 x 500 would give 540 x 425 and is raised to
// 600 x 440.
ui::Size quitWindowSize(const ui::Rect& screen) {
  return ui::Size{std::floor(std::max(600.0, screen.width() * 0.6)),
                  std::floor(std::max(440.0, screen.height() * 0.85))};
}

// The count is stopped before the window closes, so that it cannot run out and bring up the reason
// screen.
void quitCountDownVc::btnCancelAbortClicked(void*) {
  countDown.stop();
  if (ui::Window* window = view()->window()) window->close();
}

}  // namespace app
