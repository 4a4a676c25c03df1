#pragma once
// Tells the program that the display Qt draws on has gone (the X server ended at a log-out,
// Xwayland ended, the Wayland compositor ended), before Qt ends the process on it: Qt ends it
// with exit() or _exit() then, status 1, its objects and the application still alive, so that the
// running block's row is never written.
//
// Promises:
//  - On the xcb platform, from the main loop's first rest after the connection broke: `ended`
//    runs once, on the main thread, inside Qt's event handling (as a click's handler does); it is
//    to end the program as a termination signal does. Until this watch is destroyed Qt's own
//    handling of the broken connection does not run.
//  - Wherever Qt meets the broken connection first (on Wayland always; on X11 another event
//    loop than GLib's), whichever of its threads it is: `ended` still runs once, on the main
//    thread, then the process ends at once with status 0 and no static object is destroyed. The
//    thread that found it waits for that end.
//  - `ended` hears whether the session goes on: only where the X connection broke while the
//    Wayland compositor at $WAYLAND_DISPLAY still answers (Xwayland ended under a compositor
//    that starts it again), asked once, for at most kSessionAnswerSeconds.
//  - On any other platform it watches nothing.
//  Make after the QApplication and destroy before it, on the main thread; one at a time.
#include <functional>

namespace desktop {

class DisplayEndWatch {
 public:
  static constexpr double kSessionAnswerSeconds = 5;
  explicit DisplayEndWatch(std::function<void(bool sessionGoesOn)> ended);
  ~DisplayEndWatch();
  DisplayEndWatch(const DisplayEndWatch&) = delete;
  DisplayEndWatch& operator=(const DisplayEndWatch&) = delete;

  struct Source;  // the GLib source, display_end.cpp's own

 private:
  Source* source_ = nullptr;
  bool watching_ = false;
};

}  // namespace desktop
