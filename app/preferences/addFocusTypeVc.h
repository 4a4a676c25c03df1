#pragma once
// The sheet that adds a focus type (scene "addFocusTypeVc"); its root view is named "addFocusTypeVc".
// A placeholder until the preferences window is built.
#include "platform/ui/controller.h"

namespace app {

class addFocusTypeVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
