#pragma once
// The day's focus summary (scene "focusSummaryVc"); its root view is named "focusSummaryVc".
#include "platform/ui/controller.h"

namespace app {

class focusSummaryVc : public ui::ViewController {
 public:
  void loadView() override;
};

}  // namespace app
