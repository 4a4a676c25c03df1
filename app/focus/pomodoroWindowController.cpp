#include "app/focus/pomodoroWindowController.h"

#include <memory>

namespace app {

void pomodoroWindowController::loadWindow() {
  auto window =
      std::make_shared<ui::Window>(ui::Rect(0, 0, 480, 270), ui::StyleMask::titled | ui::StyleMask::closable);
  setWindow(std::move(window));
}

}  // namespace app
