#pragma once
// Run loops, timers, dispatch queues and threads.
//
// The contract the program relies on:
//  1. DispatchQueue::main().async(f) never runs f inline, even from the main thread; the main
//     queue is first-in first-out across all senders.
//  2. A timer that has been invalidated never fires again, from whatever thread it was stopped,
//     even when the stop comes before the timer's own thread has armed it. Equal due times fire
//     in arming order. A repeating timer keeps its grid (next = previous due time + interval);
//     due times missed while its mode was not running are skipped, it fires once.
//  3. A modal alert or panel runs a nested loop: main-queue work and common-mode timers go on
//     inside it; default-mode main-run-loop timers and performAfterDelay wait until it returns.
//  4. performAfterDelay runs on the main run loop in the default mode and is never cancelled.
//
// On the simulated host every "thread" is a context run on the test's one thread and time is
// virtual; on Linux they are real threads. The program's code is the same for both.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace os {

enum class RunLoopMode { Default, Common };
// The mode the main run loop is running in right now.
enum class MainLoopState { Default, Modal, Tracking };

class Timer {
 public:
  using Block = std::function<void(Timer&)>;

  // An unscheduled timer; add it to a run loop to arm it.
  static std::shared_ptr<Timer> make(double interval, bool repeats, Block block, std::string label = {});
  // Made and added to the current thread's run loop in the default mode.
  static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Block block, std::string label = {});

  // Thread-safe. Once it returns the timer never starts another firing (a block already running
  // on another thread finishes).
  void invalidate();
  bool isValid() const { return valid_.load(); }
  double timeInterval() const { return interval_; }
  bool repeats() const { return repeats_; }
  const std::string& label() const { return label_; }

  // For run loops: runs the block unless invalidated. Returns whether it ran.
  bool fire();
  // For run loops: `hook` runs once, on the invalidating thread, when the timer is invalidated
  // (at once when it already is), so the loop that armed it need not look again by itself.
  // It must be quick and must not take a lock that is held while invalidate() is called.
  void setOnInvalidate(std::function<void()> hook);

  Timer(double interval, bool repeats, Block block, std::string label);

 private:
  double interval_;
  bool repeats_;
  Block block_;
  std::string label_;
  std::atomic<bool> valid_{true};
  std::mutex fireMutex_;
  std::function<void()> onInvalidate_;  // guarded by fireMutex_
};
using TimerRef = std::shared_ptr<Timer>;

// Stops the timer held in `timer`, if any, and drops the handle.
inline void stopAndForget(TimerRef& timer) {
  if (timer) timer->invalidate();
  timer.reset();
}

class RunLoop {
 public:
  virtual ~RunLoop() = default;
  static RunLoop& main();
  static RunLoop& current();

  // Arms the timer: first due `interval` seconds from now. An already invalid timer is dropped.
  virtual void add(TimerRef timer, RunLoopMode mode) = 0;
  // Worker loops run until they hold no valid timer; the main loop runs until the application
  // stops. On the simulated host this returns at once and virtual time drives the loop.
  virtual void run() = 0;
  virtual bool isMain() const = 0;
};

class DispatchQueue {
 public:
  enum class Kind { Main, Global, Network };
  static DispatchQueue& main();
  static DispatchQueue& global();
  // The serial queue on which network completions run.
  static DispatchQueue& network();

  void async(std::function<void()> work) const;
  Kind kind() const { return kind_; }

  explicit constexpr DispatchQueue(Kind k) : kind_(k) {}

 private:
  Kind kind_;
};

// Runs `work` on the main run loop after `seconds`, in the default mode. Never cancelled.
void performAfterDelay(double seconds, std::function<void()> work);

class Thread {
 public:
  // Starts a background thread that runs `body`; a body that arms timers on RunLoop::current()
  // and calls run() keeps the thread alive while those timers are valid.
  static void detachNewThread(std::function<void()> body);
  static bool isMainThread();
};

// A repeating or one-shot timer on a new background thread's run loop, in the common modes.
// Returned at once; an invalidate() before the thread armed it is honoured. A host may serve
// such timers on its main run loop instead, still in the common modes (the Linux program does,
// so an idle tick wakes one thread, not two); the block then runs on the main thread, so it
// hands its work to the main queue as on any thread and never waits for it.
TimerRef scheduledTimerOnNewThread(double interval, bool repeats, Timer::Block block, std::string label = {});

// Aborts (in debug and test builds) when not on the main queue; UI setters call it.
void assertMainThread(const char* what);

// What a host provides for the functions above.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void async(DispatchQueue::Kind queue, std::function<void()> work) = 0;
  virtual RunLoop& mainRunLoop() = 0;
  virtual RunLoop& currentRunLoop() = 0;
  virtual void detachThread(std::function<void()> body) = 0;
  // Arms a timer of scheduledTimerOnNewThread(): by default on a new thread's run loop, in the
  // common modes.
  virtual void armOnTimerThread(TimerRef timer);
  virtual bool isMainThread() const = 0;
  virtual MainLoopState mainLoopState() const = 0;
  // Runs the main loop nested in `state` (on the main thread) until `done()` turns true.
  virtual void runNested(MainLoopState state, const std::function<bool()>& done) = 0;
};

}  // namespace os
