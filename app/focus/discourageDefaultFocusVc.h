#pragma once
// The sheet that discourages the default focus type (scene "discourageDefaultFocusVc"); its root view is
// named "discourageDefaultFocusVc".
// A placeholder until the focus and Pomodoro screens are built.
#include "platform/ui/controller.h"

namespace app {

class discourageDefaultFocusVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
