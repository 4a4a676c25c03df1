#include "app/preferences/addFocusTypeVc.h"

#include <memory>

namespace app {

void addFocusTypeVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("addFocusTypeVc");
  setView(std::move(root));
}

}  // namespace app
