#include "app/leaving/quitCountDownVc.h"

#include <memory>

namespace app {

void quitCountDownVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("quitCountDownVc");
  setView(std::move(root));
}

}  // namespace app
