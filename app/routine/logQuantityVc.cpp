#include "app/routine/logQuantityVc.h"

#include <memory>

namespace app {

void logQuantityVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("logQuantityVc");
  setView(std::move(root));
}

}  // namespace app
