#include "app/focus/discourageDefaultFocusVc.h"

#include <memory>

namespace app {

void discourageDefaultFocusVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("discourageDefaultFocusVc");
  setView(std::move(root));
}

}  // namespace app
