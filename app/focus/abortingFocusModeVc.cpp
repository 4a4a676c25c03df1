#include "app/focus/abortingFocusModeVc.h"

#include <memory>
#include <optional>

#include "app/shared/state.h"

namespace app {

void abortingFocusModeVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("abortingFocusModeVc");
  setView(std::move(root));
}

void abortingFocusModeVc::ResetData() {
  std::string name;
  int64_t index = -1;
  for (size_t i = 0; i < arrFocusType.size(); ++i) {
    const focusTypeEntry& entry = arrFocusType[i];
    if (!isTrueIn(entry, "isOn")) continue;
    const std::string* n = focusTypeName(entry);
    name = n ? *n : std::string();
    index = static_cast<int64_t>(i);
  }
  focusName = name;
  focusIndex = index;
}

}  // namespace app
