#include "app/leaving/shutOffTimeVc.h"

#include <memory>

namespace app {

void shutOffTimeVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("shutOffTimeVc");
  setView(std::move(root));
}

}  // namespace app
