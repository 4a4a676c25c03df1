#pragma once
// The password gate (scene "enterPasswordVc"); its root view is named "enterPasswordVc".
// A placeholder until the leaving and locking screens are built.
#include "platform/ui/controller.h"

namespace app {

class enterPasswordVc : public ui::ViewController {
 public:
  void loadView() override;
};

// Whether a password is stored and the gate's view (enterPasswordVcObj, looked at, never made
// here) is a direct subview of `host`'s view: the screen beneath cannot be driven then.
bool passwordGateCovers(ui::ViewController& host);

}  // namespace app
