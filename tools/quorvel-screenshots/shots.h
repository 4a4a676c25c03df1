#pragma once
// Pictures of the program's main screens: each is reached by running the real program on the
// simulated machine in virtual time (fresh machine per sequence, fixed start times and settings),
// and the front window at the highest level (the blocking window, or the quit, Pomodoro, preferences
// or a focus window when no blocking window shows; a sheet on it in its place) is drawn by the
// desktop renderer and grabbed.
//
// Promises:
//  - The same shots every run: same machine, same steps, same instants; nothing depends on real
//    time (GIF mascots show their first frame). Only font rendering may differ between machines.
//  - Every picture is screenSize big, the simulated machine's one screen; a window smaller than
//    the screen is drawn at its place on a plain desktop.
//  - A shot whose screen was not reached (another screen state, no window) comes back with a
//    problem text and no image, and so do the later shots of its sequence; the other sequences
//    are still taken. Host errors and unexpected alerts are problems too. Never throws.
//  Needs a QApplication (off screen is enough) and no installed host; call on the main thread.
#include <QImage>
#include <QSize>
#include <functional>
#include <string>
#include <vector>

namespace desktop {
class Renderer;
}
namespace ui {
class Window;
}

namespace screenshots {

struct Shot {
  std::string name;         // file name without ".png"
  std::string description;  // one line for a legend
  std::string state;        // "currentState/currentAction" when taken
  QImage image;             // null when the screen was not reached
  std::string problem;      // empty when the screen was reached and drawn
};

struct Options {
  QSize screenSize{1440, 900};
  // Empty: every shot.
  std::vector<std::string> only;
  // Called with each drawn shot's window and the renderer that drew it, before the renderer goes
  // (a test measures the drawn widgets).
  std::function<void(const std::string& name, ui::Window& window, desktop::Renderer& renderer)> inspect;
  // False: the shots come back without their pictures (a test that only inspects keeps no
  // screen-sized images of every screen).
  bool keepImages = true;
};

// The shot names in taking order.
std::vector<std::string> shotNames();
std::vector<Shot> takeShots(const Options& options = {});

}  // namespace screenshots
