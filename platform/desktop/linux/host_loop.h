#pragma once
// Joins a presenter to the Linux host's main loop: the loop rests in Qt's event loop, and the
// presenter refreshes when the model may have changed.
//
// Promises:
//  - attach(loop) refreshes after every main-queue item, so a model change made by an item (or
//    inside one) is on screen when the item ends, and before a rest that follows what no such
//    refresh saw (a timer's changes, an item's before the nested loop it runs), and sets a
//    QtLoopWaiter on the loop that refreshes before a rest after Qt's events that may reach the
//    model or a wake-up, then handles Qt's input while the loop rests: whenever nothing is due,
//    idle or inside a modal nested loop, and once a sixtieth of a second while the loop stays
//    busy. A click therefore reaches the model between items, never inside one. A tick whose
//    item changes nothing more refreshes once. detach(), or the link's destruction, takes all of
//    it back and leaves the loop resting on its own.
//  Make and use on the main thread after a QApplication exists; destroy before the QApplication
//  and the presenter, and never from inside a rest.
#include <memory>

#include "platform/desktop/linux/qt_loop.h"
#include "platform/desktop/presenter.h"
#include "platform/linux/executor.h"

namespace desktop {

class HostLoop {
 public:
  explicit HostLoop(Presenter& presenter) : presenter_(presenter) {}
  ~HostLoop() { detach(); }
  HostLoop(const HostLoop&) = delete;
  HostLoop& operator=(const HostLoop&) = delete;

  void attach(linuxhost::ThreadRunLoop& mainLoop);
  void detach();

 private:
  Presenter& presenter_;
  // Kept when detached: detach() may come from inside one of its rests.
  std::unique_ptr<QtLoopWaiter> waiter_;
  linuxhost::ThreadRunLoop* loop_ = nullptr;
};

}  // namespace desktop
