#pragma once
// The abort reason screen (scene "abortingConfirmVc"); its root view is named "abortingConfirmVc".
// A placeholder until the leaving and locking screens are built.
#include "platform/ui/controller.h"

namespace app {

class abortingConfirmVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
