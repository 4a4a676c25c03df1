/*
 * Reaches the running application and its delegate, prepares single cover windows and takes down
 * those listed in arrWindows.
 */
#include "app/shared/controllers.h"

#include <vector>

#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "platform/ui/application.h"
#include "platform/ui/color.h"
#include "platform/ui/controller.h"
#include "platform/ui/event.h"
#include "platform/ui/window.h"

namespace app {

Shell* shell() {
  if (!ui::Application::isRunning()) return nullptr;
  // The cast gives nullptr for a delegate of another class, so a running application alone does
  // not guarantee a Shell.
  return dynamic_cast<Shell*>(ui::Application::shared().delegate());
}

void activateApplication() {
  if (ui::Application::isRunning()) ui::Application::shared().activateIgnoringOtherApps();
}

void hideBlankWindowInSecondaryMonitor() {
  // A copy: ordering out runs the screens' disappear hooks.
  std::vector<std::shared_ptr<ui::Window>> windows = arrWindows;
  for (const auto& w : windows) {
    if (!w) continue;
    w->orderOut();
    if (ui::WindowController* wc = w->windowController()) wc->setWindow(nullptr);
  }
  // The local copy still holds the windows here, so one with no other owner is destroyed at
  // return, when arrWindows is already empty.
  arrWindows.clear();
}

std::shared_ptr<ui::Window> resetWin(std::shared_ptr<ui::Window> window) {
  // A null window is handed back as it came, so callers must still check the result.
  if (!window) return window;
  window->collectionBehavior = ui::CollectionBehavior::canJoinAllSpaces;
  window->setLevelKey(ui::WindowLevelKey::maximumWindow);
  window->canHide = false;
  window->excludedFromWindowsMenu = true;
  window->hidesOnDeactivate = false;
  window->discardCursorRects();
  window->discardEvents(ui::EventMask::any);
  window->orderBack();
  window->isRestorable = false;
  window->animationBehavior = ui::AnimationBehavior::none;
  window->backgroundColor = ui::Color::clear();
  return window;
}

}  // namespace app
