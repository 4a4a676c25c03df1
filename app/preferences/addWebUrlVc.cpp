#include "app/preferences/addWebUrlVc.h"

#include <memory>

namespace app {

void addWebUrlVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("addWebUrlVc");
  setView(std::move(root));
}

}  // namespace app
