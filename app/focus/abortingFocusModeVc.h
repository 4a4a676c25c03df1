#pragma once
// The focus abort screen (scene "abortingFocusModeVc"); its root view is named
// "abortingFocusModeVc". ResetData finds the running focus type before it is shown.
// A placeholder until the focus and Pomodoro screens are built.
#include <cstdint>
#include <string>

#include "platform/ui/controller.h"

namespace app {

class abortingFocusModeVc : public ui::ViewController {
 public:
  void loadView() override;

  // Remembers the focus type that is on: the last entry of arrFocusType whose "isOn" is true,
  // its name ("" when it has no text name) and index; with none on, "" and -1.
  void ResetData();

  std::string focusName;
  int64_t focusIndex = -1;
};

}  // namespace app
