#pragma once
// Real threads behind os::Executor, and the machine's clocks.
//
// The executor is made on the program's main thread; that thread owns the main run loop. Every
// other thread gets its own run loop on first use of currentRunLoop(). A run loop fires its timers
// in (due time, arming order) on the grid of platform/os/timer_grid.h. A worker loop's run()
// returns once it holds no valid timer: an invalidation from another thread wakes it. The main
// loop's run() drains the main queue (first in, first out) and its timers until stop();
// default-mode main timers wait while a nested loop runs in the Modal or Tracking state. A loop
// rests on its own condition variable until its next timer is due or something reaches it (a
// post, a timer armed or invalidated, stop()), or in a LoopWaiter set on it (the desktop rests in
// Qt's event loop); only a nested loop also wakes now and then, for its done(). Global work runs
// on a small pool, network work on one serial thread; a queue's thread is started when work comes
// and no thread of it is free, and ends once it has had nothing to do for the executor's idle span
// (a free thread rests without waking meanwhile). Both are joined when the executor is destroyed,
// and the worker threads' loops are stopped then.
//
// Timers, rests and waits run on std::chrono::steady_clock, which is CLOCK_MONOTONIC: it stands
// still while the machine is suspended, so a timer keeps its remaining time across a sleep and
// fires that long after the wake, whatever the wall clock (SteadyClock::now) jumped by meanwhile.
// The desktop's Qt waiter bounds its rests on the same clock.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/host.h"
#include "platform/os/runloop.h"

namespace linuxhost {

// Seconds on the steady clock (CLOCK_MONOTONIC: suspended time does not count).
double monotonicSeconds();
// Seconds since the boot, suspended time included (CLOCK_BOOTTIME).
double bootTimeSeconds();
// The kernel's id of this boot (/proc/sys/kernel/random/boot_id, read once); empty when it cannot
// be read.
const std::string& currentBootId();

// How a run loop rests when nothing is due, in place of its condition variable.
//  - wait(seconds) returns once wake() was called (also when that call came before the wait
//    began: a wake-up is never lost) or once `seconds` have passed; earlier is allowed. wait(0)
//    handles what is pending without resting. It runs on the loop's thread, the loop's lock let
//    go, and may run the same loop nested inside it.
//  - wake() comes from any thread with the loop's lock held: quick, and never into the loop.
class LoopWaiter {
 public:
  virtual ~LoopWaiter() = default;
  virtual void wait(double seconds) = 0;
  virtual void wake() = 0;
};

class ThreadRunLoop;

// Reaches a run loop from a timer or the executor without keeping the loop alive: it does nothing
// once the loop is gone.
class LoopHandle {
 public:
  explicit LoopHandle(ThreadRunLoop* loop) : loop_(loop) {}
  void wake();
  void stop();
  void forget();

 private:
  std::mutex mutex_;
  ThreadRunLoop* loop_;
};

class ThreadRunLoop : public os::RunLoop {
 public:
  explicit ThreadRunLoop(bool isMainLoop);
  ~ThreadRunLoop() override;

  void add(os::TimerRef timer, os::RunLoopMode mode) override;
  // Arms at an absolute time on monotonicSeconds().
  void addAt(os::TimerRef timer, os::RunLoopMode mode, double due);
  void run() override;
  bool isMain() const override { return isMain_; }

  // Makes the running (or the next) run() return; on the main loop nested loops end as well.
  void stop();
  // Makes a resting loop look again at what it holds.
  void wake();
  const std::shared_ptr<LoopHandle>& handle() const { return handle_; }
  // The main queue lives on the main loop; posting wakes it. Posting or arming from the loop's
  // own thread while it runs an item or a timer wakes no waiter: the loop looks at its queue and
  // timers again before it rests.
  void post(std::function<void()> work);
  // Runs after every main-queue item (a presenter keeps its windows in step with the model).
  // Set and run on the loop's own thread only; an empty function removes it.
  void setAfterEachItem(std::function<void()> hook) { afterEachItem_ = std::move(hook); }
  // Runs before a rest (a waiter's poll included) when loop work ran that the hook after each
  // item has not followed: a timer fired, or an item is still under way (a nested loop rests
  // inside it), since either hook last ran. After an item whose hook ran, and while nothing
  // fires, a rest goes without it. Set and run on the loop's own thread only.
  void setBeforeRest(std::function<void()> hook) { beforeRest_ = std::move(hook); }
  // Rests in `waiter` from now on, nested loops included; nullptr goes back to the condition
  // variable. On the loop's own thread only. A waiter must stay alive while it is set; the old
  // one gets one last wake() (a wait of it still running returns) and none after this returns,
  // but must outlive such a wait. With a
  // waiter the loop also calls wait(0) between items and timers once it has been busy for a
  // sixtieth of a second without resting, and wakes the waiter when a nested loop ends (the
  // enclosing wait may be the one that ran it).
  void setWaiter(LoopWaiter* waiter);
  // Runs the loop nested, in `state`, until done() (checked after every item and on periodic
  // wake-ups) or stop(). Only on the thread that runs the loop.
  void runNested(os::MainLoopState state, const std::function<bool()>& done);
  os::MainLoopState state() const { return state_.load(); }

 private:
  struct Entry {
    os::TimerRef timer;
    double due;
    uint64_t seq;
  };
  // Earliest first in a std heap: (due, seq) ascending.
  struct Later {
    bool operator()(const Entry& a, const Entry& b) const {
      return a.due != b.due ? a.due > b.due : a.seq > b.seq;
    }
  };
  using Heap = std::vector<Entry>;

  void push(Heap& heap, Entry e);
  // The heap whose top fires next, among the modes running now; nullptr when none holds a timer.
  Heap* nextHeap();
  bool anyValidLocked();
  void pruneLocked();
  // Fires one due timer, if any; called and returns with the lock held.
  bool fireDue(std::unique_lock<std::mutex>& lock);
  bool runQueued(std::unique_lock<std::mutex>& lock);
  // Whether the caller is the loop's own thread running loop work: what it posts or arms is seen
  // before the loop rests, so no waiter need wake.
  bool runsLoopWork() const;
  // Runs the hook before a rest when loop work went unfollowed; true when it ran. Called and
  // returns with the lock held.
  bool followUnseenWork(std::unique_lock<std::mutex>& lock);
  void loop(const std::function<bool()>& done);
  // Called and returns with the lock held.
  void rest(std::unique_lock<std::mutex>& lock, double seconds);

  const bool isMain_;
  const std::thread::id owner_;
  std::mutex mutex_;
  std::condition_variable wake_;
  Heap defaultHeap_;
  Heap commonHeap_;
  size_t pruneAt_ = 64;
  uint64_t nextSeq_ = 0;
  std::deque<std::function<void()>> queue_;
  std::function<void()> afterEachItem_;
  std::function<void()> beforeRest_;
  // The loop's thread only: loop work ran that neither hook has followed yet.
  bool unseenWork_ = false;
  // The loop's thread only: it runs loop work now, not a rest (nor a waiter's event handler).
  bool inBody_ = false;
  LoopWaiter* waiter_ = nullptr;  // guarded by mutex_
  double lastRest_ = 0;           // loop's thread only
  bool stopRequested_ = false;
  int depth_ = 0;  // loops running on this run loop, nested ones included
  std::vector<os::MainLoopState> states_;
  std::atomic<os::MainLoopState> state_{os::MainLoopState::Default};
  std::shared_ptr<LoopHandle> handle_;
};

// Where the timers of os::scheduledTimerOnNewThread run: each on a thread of its own, or on the
// main loop in the common modes. The program uses the main loop: its ticks only post to the main
// queue, and a tick from a thread of its own wakes that thread and then the main one.
enum class TimerThreads { Own, MainLoop };

// How long a queue's thread waits for work before it ends: a burst of requests keeps its threads,
// a program at rest holds none.
inline constexpr double kThreadIdleSeconds = 30;
// The names of the global queue's and the network queue's threads.
inline constexpr const char* kGlobalThreadName = "quorvel-global";
inline constexpr const char* kNetworkThreadName = "quorvel-network";

class ThreadExecutor : public os::Executor {
 public:
  // Call on the program's main thread.
  explicit ThreadExecutor(TimerThreads timerThreads = TimerThreads::Own,
                          double idleSeconds = kThreadIdleSeconds);
  // Joins the global pool and the network thread; waits up to two seconds for worker threads.
  ~ThreadExecutor() override;
  ThreadExecutor(const ThreadExecutor&) = delete;
  ThreadExecutor& operator=(const ThreadExecutor&) = delete;

  void async(os::DispatchQueue::Kind queue, std::function<void()> work) override;
  os::RunLoop& mainRunLoop() override;
  os::RunLoop& currentRunLoop() override;
  void detachThread(std::function<void()> body) override;
  void armOnTimerThread(os::TimerRef timer) override;
  bool isMainThread() const override;
  os::MainLoopState mainLoopState() const override;
  void runNested(os::MainLoopState state, const std::function<bool()>& done) override;

  // Ends the main loop's run(): the application terminates.
  void stopMain();
  // Threads started by detachThread that have not finished yet.
  size_t liveWorkers() const;
  // True when every such thread finished within `seconds`.
  bool waitForWorkers(double seconds) const;
  ThreadRunLoop& mainLoop() { return *main_; }

 private:
  // At most `threads` threads taking work first in, first out, named `name`; one is started for
  // work that no free thread is there for, and each ends after `idleSeconds` without work.
  class Pool {
   public:
    Pool(size_t threads, const char* name, double idleSeconds)
        : size_(threads), name_(name), idleSeconds_(idleSeconds) {}
    ~Pool() { shutdown(); }
    void post(std::function<void()> work);
    // Runs what is queued, then joins the threads; later work is dropped.
    void shutdown();

   private:
    void serve();

    const size_t size_;
    const char* const name_;
    const double idleSeconds_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;  // serving, or ended and not yet joined
    std::vector<std::thread::id> ended_;
    size_t serving_ = 0;
    size_t free_ = 0;  // serving threads waiting for work
    bool stopping_ = false;
  };
  struct Workers {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    size_t live = 0;
    bool stopping = false;
    // The worker threads' run loops, stopped when the executor goes.
    std::vector<std::weak_ptr<LoopHandle>> loops;
  };

  std::thread::id mainThread_;
  TimerThreads timerThreads_;
  std::unique_ptr<ThreadRunLoop> main_;
  std::shared_ptr<Workers> workers_;
  Pool global_;
  Pool network_;
};

class SteadyClock : public os::Clock {
 public:
  os::Date now() const override;
  double monotonic() const override;
  double sinceBoot() const override;
  std::string bootId() const override;
};

}  // namespace linuxhost
