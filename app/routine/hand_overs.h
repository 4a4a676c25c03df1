#pragma once
// What the blocking window hands over to the subsystems above it, each an interface that subsystem
// implements: the abort road and the night (app/leaving), the day's focus summary (app/focus). The
// storyboard hands their implementations to the window's controller as it makes it, so the window
// knows none of their screens and calls none of their code by name.
//
// Promises (main queue):
//  - The window asks each only at the step it names: the abort button's press, the showing of the
//    shut-off screen, the showing of the summary. Made without one, the window does nothing at an
//    abort press and shows an empty container at the other two.
#include <memory>

namespace ui {
class ViewController;
}

namespace app {

// The abort road (app/leaving/abort_road).
class AbortHandOver {
 public:
  virtual ~AbortHandOver() = default;
  // The abort button was pressed on the blocking window.
  virtual void abortPressed() = 0;
};

// A screen of a subsystem above that the blocking window shows in its container.
class ScreenHandOver {
 public:
  virtual ~ScreenHandOver() = default;
  virtual std::shared_ptr<ui::ViewController> screen() = 0;
};

struct BlockingWindowHandOvers {
  AbortHandOver* abort = nullptr;
  // The night's shut-off screen (app/leaving/shutOffTimeVc).
  ScreenHandOver* shutOff = nullptr;
  // The day's focus summary (app/focus/focusSummaryVc).
  ScreenHandOver* summary = nullptr;
};

}  // namespace app
