#pragma once
// Where the presenter put each shown view, for a test that drives the real program on a real
// display and judges the pixels there: written only when the environment variable
// QUORVEL_VIEW_FRAMES names a file.
//
// Promises:
//  - write() replaces the file (atomically: another process reads the old or the new list, never
//    part of one) with one line per shown view of every visible window, back to front:
//    "<path> <x> <y> <width> <height>": the identifiers from the window's content view down to
//    the view joined by "/" ("ViewController/.../timerViewcontroller/-/lblTimer", "-" for a view
//    without one), then the widget's place on the screen in device pixels (the X server's); the
//    views of the front window last. Then, when the tray icon shows, "(tray) x y width height".
//  - A list equal to the last one written is not written again.
//  Main thread only.
#include <QRect>
#include <QString>
#include <optional>

namespace desktop {

class Renderer;

class ViewFrames {
 public:
  // The file QUORVEL_VIEW_FRAMES names; nullopt when it names none.
  static std::optional<ViewFrames> fromEnvironment();

  void write(const Renderer& renderer, const QRect& trayIcon);

 private:
  explicit ViewFrames(QString path) : path_(std::move(path)) {}
  QString path_;
  QString last_;
};

}  // namespace desktop
