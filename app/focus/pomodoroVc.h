#pragma once
// The Pomodoro start screen (scene "pomodoroVc"); its root view is named "pomodoroVc" and holds
// the focus-type pop-up `popUpBtnFocusType`.
// A placeholder until the focus and Pomodoro screens are built.
#include <memory>

#include "platform/ui/controller.h"
#include "platform/ui/popup.h"

namespace app {

class pomodoroVc : public ui::ViewController {
 public:
  void loadView() override;

  // Refills the pop-up with the name of every focus type that has a text name, in list order,
  // and selects the item selected before (0 when none was) again when it still exists, else
  // the first.
  void reFillFocusTypeList();

  std::shared_ptr<ui::PopUpButton> popUpBtnFocusType;
};

}  // namespace app
