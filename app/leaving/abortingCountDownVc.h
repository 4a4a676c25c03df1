#pragma once
// The abort count-down screen (scene "abortingCountDownVc"); its root view is named "abortingCountDownVc".
// A placeholder until the leaving and locking screens are built.
#include "platform/ui/controller.h"

namespace app {

class abortingCountDownVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
