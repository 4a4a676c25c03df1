#include "app/focus/startingFocusModeVc.h"

#include <memory>

namespace app {

void startingFocusModeVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("startingFocusModeVc");
  setView(std::move(root));
}

void startingFocusModeVc::ResetData(int64_t focusModeIndex, const std::string& focusTypeName) {
  focusType = focusTypeName;
  focusIndex = focusModeIndex;
}

}  // namespace app
