#include "app/shell/menuViewController.h"

#include <memory>

namespace app {

void menuViewController::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("menuViewController");
  setView(std::move(root));
}

}  // namespace app
