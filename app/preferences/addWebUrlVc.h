#pragma once
// The sheet that adds a web address (scene "addWebUrlVc"); its root view is named "addWebUrlVc".
#include "platform/ui/controller.h"

namespace app {

class addWebUrlVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
