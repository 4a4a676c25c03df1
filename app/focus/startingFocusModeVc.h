#pragma once
// The focus start screen (scene "startingFocusModeVc"); its root view is named
// "startingFocusModeVc". ResetData prepares it for one focus type before it is shown.
// A placeholder until the focus and Pomodoro screens are built.
#include <cstdint>
#include <string>

#include "platform/ui/controller.h"

namespace app {

class startingFocusModeVc : public ui::ViewController {
 public:
  void loadView() override;

  // Remembers which focus type (its index in arrFocusType and its name) is to be started.
  void ResetData(int64_t focusModeIndex, const std::string& focusTypeName);

  std::string focusType;
  int64_t focusIndex = -1;
};

}  // namespace app
