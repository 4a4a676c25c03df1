#pragma once
// The day's focus summary (scene "focusSummaryVc"); its root view is named "focusSummaryVc".
// A placeholder until the focus and Pomodoro screens are built.
#include "platform/ui/controller.h"

namespace app {

class focusSummaryVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
