#pragma once
// The sheet that adds a web address (scene "addWebUrlVc"); its root view is named "addWebUrlVc".
// A placeholder until the preferences window is built.
#include "platform/ui/controller.h"

namespace app {

class addWebUrlVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
