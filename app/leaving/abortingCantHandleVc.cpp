#include "app/leaving/abortingCantHandleVc.h"

#include <memory>

namespace app {

void abortingCantHandleVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("abortingCantHandleVc");
  setView(std::move(root));
}

}  // namespace app
