/*
 * Timers keep their own rules for firing and stopping here, while run loops, queues and threads
 * are passed on to the current Host's executor. A timer is made, added to a run loop and fired by
 * that loop; fireMutex_ settles the race between a firing and a stop on another thread. Blocks and
 * hooks run after that lock is released, so a block may stop its own timer without deadlock.
 */
#include "platform/os/runloop.h"

#include <cstdio>
#include <cstdlib>

#include "platform/os/host.h"
#include "platform/os/timer_grid.h"

namespace os {

namespace {
Executor& exec() { return Host::current().executor(); }
}  // namespace

Timer::Timer(double interval, bool repeats, Block block, std::string label)
    : interval_(interval), repeats_(repeats), block_(std::move(block)), label_(std::move(label)) {}

std::shared_ptr<Timer> Timer::make(double interval, bool repeats, Block block, std::string label) {
  // A repeating interval of 0 becomes 0.0001 here; a one-shot's -5 becomes 0.
  interval = timerStep(interval, repeats);
  return std::make_shared<Timer>(interval, repeats, std::move(block), std::move(label));
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Block block, std::string label) {
  auto t = make(interval, repeats, std::move(block), std::move(label));
  RunLoop::current().add(t, RunLoopMode::Default);
  return t;
}

void Timer::invalidate() {
  std::function<void()> hook;
  {
    // Under the lock so that a firing either has already started or will see the stop.
    std::lock_guard<std::mutex> lock(fireMutex_);
    valid_.store(false);
    // The swap empties the member, so a second invalidate() finds no hook to run again.
    hook.swap(onInvalidate_);
  }
  if (hook) hook();
}

void Timer::setOnInvalidate(std::function<void()> hook) {
  {
    std::lock_guard<std::mutex> lock(fireMutex_);
    if (valid_.load()) {
      onInvalidate_ = std::move(hook);
      return;
    }
  }
  // The timer was already stopped and invalidate() has done its swap, so a hook stored now would
  // never run.
  if (hook) hook();
}

bool Timer::fire() {
  Block b;
  {
    std::lock_guard<std::mutex> lock(fireMutex_);
    if (!valid_.load()) return false;
    // A copy keeps the block alive while it runs even if it drops the last other reference.
    b = block_;
  }
  if (b) b(*this);
  // A one-shot stays valid inside its own block and ends after it.
  if (!repeats_) invalidate();
  return true;
}

RunLoop& RunLoop::main() { return exec().mainRunLoop(); }
RunLoop& RunLoop::current() { return exec().currentRunLoop(); }

namespace {
constexpr DispatchQueue kMain(DispatchQueue::Kind::Main);
constexpr DispatchQueue kGlobal(DispatchQueue::Kind::Global);
constexpr DispatchQueue kNetwork(DispatchQueue::Kind::Network);
}  // namespace

DispatchQueue& DispatchQueue::main() { return const_cast<DispatchQueue&>(kMain); }
DispatchQueue& DispatchQueue::global() { return const_cast<DispatchQueue&>(kGlobal); }
DispatchQueue& DispatchQueue::network() { return const_cast<DispatchQueue&>(kNetwork); }

void DispatchQueue::async(std::function<void()> work) const { exec().async(kind_, std::move(work)); }

void performAfterDelay(double seconds, std::function<void()> work) {
  // Once this returns the caller has no handle to the timer, hence nothing to cancel it with.
  auto t = Timer::make(
      seconds, false, [w = std::move(work)](Timer&) { w(); }, "performAfterDelay");
  RunLoop::main().add(t, RunLoopMode::Default);
}

void Thread::detachNewThread(std::function<void()> body) { exec().detachThread(std::move(body)); }
bool Thread::isMainThread() { return exec().isMainThread(); }

void Executor::armOnTimerThread(TimerRef timer) {
  // RunLoop::current() has to be asked inside the body: outside, it would give the caller's loop.
  // If the timer was stopped before this thread began, the loop holds nothing and run() ends, and
  // the thread with it.
  detachThread([t = std::move(timer)] {
    RunLoop& loop = RunLoop::current();
    loop.add(t, RunLoopMode::Common);  // dropped when already invalidated
    loop.run();
  });
}

TimerRef scheduledTimerOnNewThread(double interval, bool repeats, Timer::Block block, std::string label) {
  auto t = Timer::make(interval, repeats, std::move(block), std::move(label));
  exec().armOnTimerThread(t);
  return t;
}

void assertMainThread(const char* what) {
  // The host is tested first because exec() needs one; with none installed the check passes.
  if (!Host::isInstalled() || exec().isMainThread()) return;
  std::fprintf(stderr, "fatal: %s called off the main thread\n", what);
  std::abort();
}

}  // namespace os
