#pragma once
// The quantity overlay (scene "logQuantityVc"); its root view is named "logQuantityVc".
#include "platform/ui/controller.h"

namespace app {

class logQuantityVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
