#pragma once
// The abort count-down screen (scene "abortingCountDownVc"); its root view is named "abortingCountDownVc".
#include "platform/ui/controller.h"

namespace app {

class abortingCountDownVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
