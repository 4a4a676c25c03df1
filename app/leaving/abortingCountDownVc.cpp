#include "app/leaving/abortingCountDownVc.h"

#include <memory>

namespace app {

void abortingCountDownVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("abortingCountDownVc");
  setView(std::move(root));
}

}  // namespace app
