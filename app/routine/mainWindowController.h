#pragma once
// The blocking window's window controller (scene "mainWindowController"): a borderless
// CustomWindow the size of the first screen (a 1440 x 900 one when no screen is connected), above
// every other window, on every space, holding the blocking window's controller.
#include "platform/ui/controller.h"

namespace ui {
class Window;
}

namespace app {

class mainWindowController : public ui::WindowController {
 public:
  void loadWindow() override;
  void windowDidLoad() override;
  // Fits the window to the first screen (nothing without a screen).
  void setframe();
};

// The blocking window once its controller has loaded it; nullptr before (nothing is loaded here).
ui::Window* loadedBlockingWindow();
bool isBlockingWindowVisible();
// Loads the window on first use, then shows it: always, or only while it is hidden. Either way
// every alert and panel of the program's own is ended first (ui::Application::endDialogs), and
// the program comes to the front, so the window has the keyboard; every covering screen goes up
// through here.
void showBlockingWindow(bool always);
// Makes a loaded window invisible (not closed); a quantity prompt on it gets its row first.
void hideBlockingWindow();

}  // namespace app
