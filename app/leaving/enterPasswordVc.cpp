#include "app/leaving/enterPasswordVc.h"

#include <memory>

namespace app {

void enterPasswordVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("enterPasswordVc");
  setView(std::move(root));
}

}  // namespace app
