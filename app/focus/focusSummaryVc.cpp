#include "app/focus/focusSummaryVc.h"

#include <memory>

namespace app {

void focusSummaryVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("focusSummaryVc");
  setView(std::move(root));
}

}  // namespace app
