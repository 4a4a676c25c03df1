#pragma once
// The break start screen and the finished screen (scene "thirdVc"); its root view is named "thirdVc".
#include "platform/ui/controller.h"

namespace app {

class thirdVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
