#pragma once
// Keeps Qt windows in step with the ui model of the running application, and lets the main run
// loop rest in Qt's event loop.
//
// Promises:
//  - refresh() renders every window of the running Application (visible or not, so a window that
//    is hidden goes off screen), stacked by level, and deletes the widgets of windows that are
//    gone; with no application running it deletes them all. Then afterRefresh runs.
//  - attach(loop) refreshes after every main-queue item, so a model change made by an item (or
//    inside one) is on screen when the item ends, and sets a QtLoopWaiter on the loop that
//    refreshes before every rest (changes made by timers) and then handles Qt's input while the
//    loop rests: whenever nothing is due, idle or inside a modal nested loop, and once a sixtieth
//    of a second while the loop stays busy. A click therefore reaches the model between items,
//    never inside one. detach(), or the presenter's destruction, takes both back and leaves the
//    loop resting on its own.
//  Make and use on the main thread after a QApplication exists; destroy before the QApplication,
//  and never from inside a rest.
#include <functional>
#include <memory>

#include "platform/desktop/qt_loop.h"
#include "platform/desktop/renderer.h"
#include "platform/linux/executor.h"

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

  Renderer& renderer() { return renderer_; }
  // Runs at the end of every refresh (the tray icon follows the model there).
  std::function<void()> afterRefresh;

 private:
  Renderer renderer_;
  // Kept when detached: detach() may come from inside one of its rests.
  std::unique_ptr<QtLoopWaiter> waiter_;
  linuxhost::ThreadRunLoop* loop_ = nullptr;
  bool refreshing_ = false;
};

}  // namespace desktop
