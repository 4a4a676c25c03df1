#include "app/routine/firstViewController.h"

#include <memory>

namespace app {

void firstViewController::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("firstViewController");
  setView(std::move(root));
}

}  // namespace app
