#pragma once
// The focus-completion screen (scene "focusCompletedVc"); its root view is named "focusCompletedVc".
// A placeholder until the focus and Pomodoro screens are built.
#include "platform/ui/controller.h"

namespace app {

class focusCompletedVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
