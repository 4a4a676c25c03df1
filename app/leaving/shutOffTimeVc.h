#pragma once
// The shut-off screen (scene "shutOffTimeVc"); its root view is named "shutOffTimeVc".
// A placeholder until the leaving and locking screens are built.
#include "platform/ui/controller.h"

namespace app {

class shutOffTimeVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
