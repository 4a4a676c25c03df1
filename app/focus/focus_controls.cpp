/*
 * Makes the focus screens' buttons and fits the window they share to the screen it is showing.
 */
#include "app/focus/focus_controls.h"

#include <utility>

#include "platform/ui/window.h"

namespace app {

std::shared_ptr<Button> makeFocusButton(const char* identifier, ui::Rect frame,
                                        std::function<void()> action) {
  auto b = Button::make("");
  b->setIdentifier(identifier);
  b->setFrame(frame);
  b->setAction([action = std::move(action)](ui::Control&) { action(); });
  return b;
}

void fitWindowToScreen(ui::ViewController& screen, ui::Size size) {
  if (!screen.isViewLoaded()) return;
  ui::Window* window = screen.view()->window();
  // The shared window may hold another screen by now, and resizing it here would give that screen
  // the wrong size.
  if (!window || window->contentViewController().get() != &screen) return;
  window->setContentSize(size);
  window->center();
}

}  // namespace app
