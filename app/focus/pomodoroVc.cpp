#include "app/focus/pomodoroVc.h"

#include "app/shared/state.h"

namespace app {

void pomodoroVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("pomodoroVc");
  popUpBtnFocusType = ui::PopUpButton::make();
  popUpBtnFocusType->setIdentifier("popUpBtnFocusType");
  root->addSubview(popUpBtnFocusType);
  setView(std::move(root));
}

void pomodoroVc::reFillFocusTypeList() {
  view();
  if (!popUpBtnFocusType) return;
  int remembered = popUpBtnFocusType->indexOfSelectedItem();
  if (remembered < 0) remembered = 0;
  popUpBtnFocusType->removeAllItems();
  for (const focusTypeEntry& entry : arrFocusType) {
    if (const std::string* name = focusTypeName(entry)) popUpBtnFocusType->addItem(*name);
  }
  // Against the items, not the entries: an entry without a name adds none.
  popUpBtnFocusType->selectItem(remembered < popUpBtnFocusType->numberOfItems() ? remembered : 0);
}

}  // namespace app
