#pragma once
// The habit-list and welcome screen (scene "firstViewController"); its root view is named
// "firstViewController".
#include "platform/ui/controller.h"

namespace app {

class firstViewController : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
