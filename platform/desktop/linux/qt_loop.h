#pragma once
// Lets a Linux run loop rest in Qt's event loop: while the loop has nothing due, Qt's input,
// timers and posted events are handled, nested (modal) loops included.
//
// Promises:
//  - wait(s) runs beforeWait, then handles Qt's events, resting in Qt until an event comes, s
//    seconds pass (a precise Qt timer) or wake() is called; wait(0) handles what is pending and
//    rests not at all. s that is not finite rests until an event or a wake-up.
//  - beforeWait is left out when nothing since it last ran can have changed the loop's work or
//    the model: the waits in between rested (none was a wait(0)), none outlasted its bound (the
//    loop's timers were not due) and none was woken, and Qt handled only events that reach no
//    model code: paints, update, layout and polish requests, deferred deletes, children coming
//    and going, and Qt's own timers (an animation's next frame, a caret's blink). The first wait
//    runs it. With setLoopFollowsItsWork(true) the waits in between and their bounds count no
//    more: the loop's own hooks follow its items and timers, and beforeWait follows Qt and
//    wake-ups alone.
//  - wake() is thread-safe and never lost: one that comes before a wait makes it return at once.
//  - Re-entrant: a Qt event handler run by wait() (a click) may run a nested run loop, which
//    waits again inside it.
//  - The outermost wait (none running around it) first deletes the objects whose deleteLater()
//    came outside Qt's event handlers (Qt's own loop, which would, never runs); one inside an event
//    handler leaves them, as the handler's object may be one of them.
//  - Without a QCoreApplication (none made yet, or gone) it still rests and wakes, on its own;
//    it takes Qt up at the first wait once one exists.
//  Make on the main thread and set it on the main loop only; never destroy it while one of its
//  waits runs.
#include <QMetaObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/linux/executor.h"

class QAbstractEventDispatcher;
class QTimer;

namespace desktop {

class QtLoopWaiter : public linuxhost::LoopWaiter {
 public:
  QtLoopWaiter();
  ~QtLoopWaiter() override;
  QtLoopWaiter(const QtLoopWaiter&) = delete;
  QtLoopWaiter& operator=(const QtLoopWaiter&) = delete;

  void wait(double seconds) override;
  void wake() override;

  // Runs on the main thread, the loop's lock let go, before every wait (nested ones too).
  void setBeforeWait(std::function<void()> hook) { beforeWait_ = std::move(hook); }
  // On where the loop follows its own work (ThreadRunLoop::setAfterEachItem and setBeforeRest);
  // off by default. The main thread only.
  void setLoopFollowsItsWork(bool follows) { loopFollowsItsWork_ = follows; }
  // Waits running now, the nested ones included.
  int depth() const { return depth_; }

 private:
  // Finds Qt's dispatcher of the application's thread; false when there is none.
  bool useQt();
  void restWithoutQt(double seconds);

  std::function<void()> beforeWait_;
  int depth_ = 0;
  // Since beforeWait last ran: a Qt event that may reach the model, a wait(0), a wake-up.
  bool stirred_ = true;
  // When the latest wait's bound ran out (the loop's next timer was due then).
  double boundEnd_ = 0;
  bool loopFollowsItsWork_ = false;
  std::unique_ptr<QObject> watch_;  // the application's event filter that sets stirred_
  // The bound of the wait at each depth, made once and stopped after each wait: a nested wait
  // must not stop the bound of the wait around it, and an idle tick makes no timer object.
  std::vector<std::unique_ptr<QTimer>> bounds_;
  QMetaObject::Connection appGone_;
  std::mutex mutex_;
  std::condition_variable woken_;
  QAbstractEventDispatcher* dispatcher_ = nullptr;  // guarded by mutex_
  bool wakeSet_ = false;                            // guarded by mutex_; only without Qt
  bool wokenSinceWait_ = false;                     // guarded by mutex_
};

}  // namespace desktop
