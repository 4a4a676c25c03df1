#pragma once
// The status-bar menu's focus-type list (scene "menuViewController"); its root view is named
// "menuViewController".
// A placeholder until the status menu is built.
#include "platform/ui/controller.h"

namespace app {

class menuViewController : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
