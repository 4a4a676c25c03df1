#include "app/focus/focusCompletedVc.h"

#include <memory>

namespace app {

void focusCompletedVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("focusCompletedVc");
  setView(std::move(root));
}

}  // namespace app
