#include "app/preferences/preferencesWindowController.h"

#include <memory>

namespace app {

void preferencesWindowController::loadWindow() {
  auto window =
      std::make_shared<ui::Window>(ui::Rect(0, 0, 480, 270), ui::StyleMask::titled | ui::StyleMask::closable);
  setWindow(std::move(window));
}

}  // namespace app
