#pragma once
// The password gate (scene "enterPasswordVc"); its root view is named "enterPasswordVc".
#include "platform/ui/controller.h"

namespace app {

class enterPasswordVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
