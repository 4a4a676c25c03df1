/*
 * Builds the controller's window in code, 480 by 270, with no style beyond title bar and close
 * button.
 */
#include "app/controls/commonWindowController.h"

#include <memory>

namespace app {

void commonWindowController::loadWindow() {
  setWindow(std::make_shared<ui::Window>(ui::Rect(0, 0, 480, 270),
                                         ui::StyleMask::titled | ui::StyleMask::closable));
}

}  // namespace app
