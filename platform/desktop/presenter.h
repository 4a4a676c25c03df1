#pragma once
// Keeps Qt windows in step with the ui model of the running application.
//
// Promises:
//  - refresh() renders every window of the running Application (visible or not, so a window that
//    is hidden goes off screen) and deletes the widgets of windows that are gone; with no
//    application running it deletes them all.
//  - attach(loop) makes the loop refresh after every main-queue item and lets Qt handle the input
//    waiting for it (QCoreApplication::processEvents) at the same point, so every model change —
//    all of which run as main-queue items or inside one — is on screen when the item ends, and a
//    click reaches the model between items, never inside one. The hook is removed by detach() or
//    the presenter's destruction. Idle stretches of the loop (no item for up to its idle wake-up)
//    handle no Qt input meanwhile, unless pumpEvery() is on.
//  - pumpEvery(seconds) adds a repeating common-mode timer to the attached loop that does the same
//    (refresh, then Qt's waiting input), so windows answer while the loop is idle and inside modal
//    nested loops. Stopped by detach(). Driving the run loop from Qt's own loop is later work.
//  Make and use on the main thread after a QApplication exists.
#include <memory>

#include "platform/desktop/renderer.h"
#include "platform/linux/executor.h"
#include "platform/os/runloop.h"

namespace desktop {

class Presenter {
 public:
  Presenter() = default;
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  void refresh();
  void attach(linuxhost::ThreadRunLoop& mainLoop);
  void detach();
  // Only while attached; a second call replaces the first timer.
  void pumpEvery(double seconds);

  Renderer& renderer() { return renderer_; }

 private:
  Renderer renderer_;
  void step();
  linuxhost::ThreadRunLoop* loop_ = nullptr;
  os::TimerRef pump_;
  bool refreshing_ = false;
};

}  // namespace desktop
