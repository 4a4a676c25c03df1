// Cover windows on the screens the blocking window does not cover.
#include "app/controls/blankController.h"
#include "app/main_storyboard.h"
#include "app/routine/mainWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/backend.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"

namespace app {

// Puts a cover on each screen except the blocking window's, so three screens get two covers.
// Covers are built only while arrWindows is empty; when some are already there, the call only
// frames them again, which is why screenChanged calls hideBlankWindowInSecondaryMonitor first.
void AppDelegate::showExtraWindows() {
  std::vector<ui::Screen> screens = ui::backend().screens();
  if (screens.size() == 1) {
    if (!arrWindows.empty()) hideBlankWindowInSecondaryMonitor();
    return;
  }
  if (arrWindows.empty()) {
    // Stays empty when no blocking window is loaded or it is on no screen; every screen then gets
    // a cover.
    std::optional<ui::Screen> blockingScreen;
    if (ui::Window* blocking = loadedBlockingWindow()) blockingScreen = blocking->screen();
    for (const ui::Screen& screen : screens) {
      if (blockingScreen && blockingScreen->id == screen.id) continue;
      auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, screen.frame.width(), screen.frame.height()),
                                                 ui::StyleMask::borderless, screen);
      window->setContentViewController(
          mainStoryboard().instantiateController<blankController>("blankController"));
      arrWindows.push_back(resetWin(window));
    }
  }
  if (arrWindows.empty()) return;
  // Activates only while the first cover is not showing, so a repeated call does not take the
  // focus again.
  if (!arrWindows.front()->isVisible()) ui::Application::shared().activateIgnoringOtherApps();
  // Runs on a later turn of the run loop and looks the delegate up again then, instead of
  // capturing this.
  os::performAfterDelay(0.0, [] {
    if (AppDelegate* d = appdelegate()) d->setframe();
  });
}

void AppDelegate::setframe() {
  for (const auto& window : arrWindows) {
    // A window whose screen has gone keeps its frame until the next rebuild.
    if (std::optional<ui::Screen> screen = window->screen()) window->setFrame(screen->frame, true);
  }
}

void AppDelegate::screenChanged() {
  if (!isMainWindowLodded || !isBlockingWindowVisible()) return;
  mainWindowControllerObj()->setframe();
  hideBlankWindowInSecondaryMonitor();
  showExtraWindows();
}

}  // namespace app
