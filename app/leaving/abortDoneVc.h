#pragma once
// The closing screen of the abort flow (scene "abortDoneVc"); its root view is named "abortDoneVc".
// A placeholder until the leaving and locking screens are built.
#include "platform/ui/controller.h"

namespace app {

class abortDoneVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
