#pragma once
// The Pomodoro window's controller (scene "pomodoroWindowController"), its window's delegate. The
// window floats at the pop-up-menu level; the shell puts the Pomodoro screen into it.
//
// A user's close offers the window again 600 s later (replacing an offer still pending); a close
// from code (a block's start) offers nothing.
#include "platform/ui/controller.h"
#include "platform/ui/geometry.h"

namespace app {

inline constexpr ui::Size kPomodoroWindowSize{560, 420};
inline constexpr double kPomodoroOfferAfterCloseSeconds = 600.0;

class pomodoroWindowController : public ui::WindowController {
 public:
  ~pomodoroWindowController() override;
  void loadWindow() override;
  void windowDidLoad() override;
  bool windowShouldClose(ui::Window& window) override;
};

}  // namespace app
