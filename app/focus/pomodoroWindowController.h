#pragma once
// The Pomodoro window's controller (scene "pomodoroWindowController"): a plain titled window.
// A placeholder until the focus and Pomodoro screens are built.
#include "platform/ui/controller.h"

namespace app {

class pomodoroWindowController : public ui::WindowController {
 public:
  void loadWindow() override;
};

}  // namespace app
