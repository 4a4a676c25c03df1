#include "app/leaving/abortDoneVc.h"

#include <memory>

namespace app {

void abortDoneVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("abortDoneVc");
  setView(std::move(root));
}

}  // namespace app
