#include "app/leaving/abortingConfirmVc.h"

#include <memory>

namespace app {

void abortingConfirmVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("abortingConfirmVc");
  setView(std::move(root));
}

}  // namespace app
