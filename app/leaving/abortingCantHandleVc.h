#pragma once
// The screen that offers the shortened routine (scene "abortingCantHandleVc"); its root view is named
// "abortingCantHandleVc".
// A placeholder until the leaving and locking screens are built.
#include "platform/ui/controller.h"

namespace app {

class abortingCantHandleVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
