#pragma once
// The quit count-down screen (scene "quitCountDownVc"); its root view is named "quitCountDownVc".
// A placeholder until the leaving and locking screens are built.
#include "platform/ui/controller.h"

namespace app {

class quitCountDownVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
