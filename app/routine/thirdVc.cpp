#include "app/routine/thirdVc.h"

#include <memory>

namespace app {

void thirdVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("thirdVc");
  setView(std::move(root));
}

}  // namespace app
