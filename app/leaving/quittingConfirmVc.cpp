#include "app/leaving/quittingConfirmVc.h"

#include <memory>

namespace app {

void quittingConfirmVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("quittingConfirmVc");
  setView(std::move(root));
}

}  // namespace app
