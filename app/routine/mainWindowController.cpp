#include "app/routine/mainWindowController.h"

#include <memory>
#include <optional>
#include <vector>

#include "app/controls/CustomWindow.h"
#include "app/routine/ViewController.h"
#include "app/routine/logQuantityVc.h"
#include "app/shared/controllers.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/backend.h"

namespace app {

namespace {

std::vector<ui::Screen> connectedScreens() {
  if (os::Host::isInstalled())
    if (auto* backend = dynamic_cast<ui::Backend*>(&os::Host::current())) return backend->screens();
  return {};
}

}  // namespace

ui::Window* loadedBlockingWindow() {
  auto wc = mainWindowControllerObj();
  return wc && wc->isWindowLoaded() ? wc->window() : nullptr;
}

bool isBlockingWindowVisible() {
  ui::Window* window = loadedBlockingWindow();
  return window && window->isVisible();
}

void showBlockingWindow(bool always) {
  auto wc = mainWindowControllerObj();
  if (!wc) return;
  ui::Window* window = wc->window();
  if (!window) return;
  // A dialog left waiting under the cover would hold its buttons and keys in its modal loop: each
  // is ended first (a panel cancelled, an alert answered with no button, as "not now").
  if (ui::Application::isRunning()) ui::Application::shared().endDialogs();
  if (always || !window->isVisible()) wc->showWindow();
  // A window that covers the screens must also take the keyboard, or Return and the way-out chord
  // go to whichever application was in front.
  activateApplication();
}

void hideBlockingWindow() {
  ui::Window* window = loadedBlockingWindow();
  if (!window) return;
  // A quantity prompt goes with the cover it was laid on: unanswered, its row is written now.
  if (auto quantity = logQuantityVcObj()) quantity->recordUnanswered();
  window->setIsVisible(false);
}

void mainWindowController::loadWindow() {
  std::optional<ui::Screen> first;
  if (auto screens = connectedScreens(); !screens.empty()) first = screens.front();
  ui::Rect content(0, 0, 1440, 900);
  if (first) content = ui::Rect(0, 0, first->frame.width(), first->frame.height());
  setWindow(std::make_shared<CustomWindow>(content, ui::StyleMask::borderless, first));
}

void mainWindowController::windowDidLoad() {
  ui::Window* w = window();
  if (!w) return;
  w->collectionBehavior = ui::CollectionBehavior::canJoinAllSpaces;
  w->canHide = false;
  w->excludedFromWindowsMenu = true;
  w->hidesOnDeactivate = false;
  w->isRestorable = false;
  w->animationBehavior = ui::AnimationBehavior::none;
  w->setStyleMask(ui::StyleMask::borderless);
  // One past the assistive-technology-high key: above every other window.
  w->setLevelKey(ui::WindowLevelKey::numberOfKeys);
  w->setContentViewController(mainViewControllerObj());
  setframe();
  os::performAfterDelay(0.0, [] {
    if (auto wc = mainWindowControllerObj()) wc->setframe();
  });
}

void mainWindowController::setframe() {
  std::vector<ui::Screen> screens = connectedScreens();
  ui::Window* w = window();
  if (screens.empty() || !w) return;
  w->setFrame(ui::Rect(0, 0, screens.front().frame.width(), screens.front().frame.height()), true);
}

}  // namespace app
