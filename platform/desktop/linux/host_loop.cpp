#include "platform/desktop/linux/host_loop.h"

namespace desktop {

void HostLoop::attach(linuxhost::ThreadRunLoop& mainLoop) {
  detach();
  loop_ = &mainLoop;
  loop_->setAfterEachItem([this] { presenter_.refresh(); });
  loop_->setBeforeRest([this] { presenter_.refresh(); });
  if (!waiter_) {
    waiter_ = std::make_unique<QtLoopWaiter>();
    waiter_->setBeforeWait([this] { presenter_.refresh(); });
    // The loop's hooks above follow its items and timers: the waiter refreshes after Qt's events
    // and wake-ups only, so an idle tick refreshes once.
    waiter_->setLoopFollowsItsWork(true);
  }
  loop_->setWaiter(waiter_.get());
}

void HostLoop::detach() {
  if (!loop_) return;
  loop_->setWaiter(nullptr);
  loop_->setAfterEachItem(nullptr);
  loop_->setBeforeRest(nullptr);
  loop_ = nullptr;
}

}  // namespace desktop
