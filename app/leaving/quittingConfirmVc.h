#pragma once
// The quit reason screen (scene "quittingConfirmVc"); its root view is named "quittingConfirmVc".
// A placeholder until the leaving and locking screens are built.
#include "platform/ui/controller.h"

namespace app {

class quittingConfirmVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
