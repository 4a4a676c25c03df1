#pragma once
// The next-habit quiz screen (scene "rememberNextHabitVc"); its root view is named "rememberNextHabitVc".
#include "platform/ui/controller.h"

namespace app {

class rememberNextHabitVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
