/*
 * Creates the Pomodoro window, centres it at the pop-up-menu level and, as its delegate, answers a
 * close with a later offer.
 */
#include "app/focus/pomodoroWindowController.h"

#include <memory>

#include "app/shared/shell.h"
#include "platform/ui/window.h"

namespace app {

void pomodoroWindowController::loadWindow() {
  auto window =
      std::make_shared<ui::Window>(ui::Rect(0, 0, kPomodoroWindowSize.width, kPomodoroWindowSize.height),
                                   ui::StyleMask::titled | ui::StyleMask::closable);
  window->setDelegate(this);
  setWindow(std::move(window));
}

// The window was given this object as its delegate and may outlive it, so the pointer is taken
// back, but only if a window was ever loaded.
pomodoroWindowController::~pomodoroWindowController() {
  // Someone else may still hold the window.
  if (isWindowLoaded() && windowRef()) windowRef()->setDelegate(nullptr);
}

void pomodoroWindowController::windowDidLoad() {
  if (ui::Window* w = window()) {
    w->setLevelKey(ui::WindowLevelKey::popUpMenu);
    w->center();
  }
}

bool pomodoroWindowController::windowShouldClose(ui::Window& /*window*/) {
  if (Shell* d = shell()) d->schedulePomodoroOffer(kPomodoroOfferAfterCloseSeconds);
  return true;
}

}  // namespace app
