#pragma once
// Tells the program that the X display Qt draws on has gone (the X server ended at a log-out,
// Xwayland ended), before Qt learns it: Qt ends the process with exit() then, its objects and the
// application still alive, so that static objects go in no order and the running block's row is
// never written.
//
// Promises:
//  - On the xcb platform, from the main loop's first rest after the connection broke: `ended`
//    runs once, on the main thread, inside Qt's event handling (as a click's handler does); it is
//    to end the program as a termination signal does. Until this watch is destroyed Qt's own
//    handling of the broken connection does not run.
//  - Should Qt meet the broken connection first (another event loop than GLib's), `ended` still
//    runs once, then the process ends at once with status 1 and no static object is destroyed.
//  - On any other platform it watches nothing.
//  Make after the QApplication and destroy before it, on the main thread; one at a time.
#include <functional>

namespace desktop {

class DisplayEndWatch {
 public:
  explicit DisplayEndWatch(std::function<void()> ended);
  ~DisplayEndWatch();
  DisplayEndWatch(const DisplayEndWatch&) = delete;
  DisplayEndWatch& operator=(const DisplayEndWatch&) = delete;

  struct Source;  // the GLib source, display_end.cpp's own

 private:
  Source* source_ = nullptr;
};

}  // namespace desktop
