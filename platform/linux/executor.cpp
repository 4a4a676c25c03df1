#include "platform/linux/executor.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>
#include <system_error>

#include "platform/os/timer_grid.h"

namespace linuxhost {

namespace {

// A nested loop's done() may turn true without anything reaching the loop.
constexpr double kNestedWake = 0.1;
// A loop resting in a waiter that stays busy longer than this lets the waiter handle its own
// work (a flood of items must not freeze the windows).
constexpr double kBusyPoll = 1.0 / 60;

thread_local std::unique_ptr<ThreadRunLoop> tCurrentLoop;

// Moves the stopped timers at the top of `heap` into `dead`.
template <typename Heap, typename Order>
void takeStoppedFirst(Heap& heap, Order order, std::vector<os::TimerRef>& dead) {
  while (!heap.empty() && !heap.front().timer->isValid()) {
    std::pop_heap(heap.begin(), heap.end(), order);
    dead.push_back(std::move(heap.back().timer));
    heap.pop_back();
  }
}

// Locks on construction and runs `f` with the lock held on destruction, thrown-through included.
template <typename F>
class LockedExit {
 public:
  LockedExit(std::mutex& m, F f) : mutex_(m), f_(std::move(f)) {}
  ~LockedExit() {
    std::lock_guard<std::mutex> lock(mutex_);
    f_();
  }
  LockedExit(const LockedExit&) = delete;
  LockedExit& operator=(const LockedExit&) = delete;

 private:
  std::mutex& mutex_;
  F f_;
};

}  // namespace

double monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double bootTimeSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

const std::string& currentBootId() {
  static const std::string id = [] {
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string line;
    std::getline(file, line);
    // A UUID; anything else is no id this program can rely on.
    if (line.size() != 36 || line.find_first_not_of("0123456789abcdef-") != std::string::npos) line.clear();
    return line;
  }();
  return id;
}

// ---- ThreadRunLoop

// ---- LoopHandle

void LoopHandle::wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (loop_) loop_->wake();
}

void LoopHandle::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (loop_) loop_->stop();
}

void LoopHandle::forget() {
  std::lock_guard<std::mutex> lock(mutex_);
  loop_ = nullptr;
}

// ---- ThreadRunLoop

ThreadRunLoop::ThreadRunLoop(bool isMainLoop)
    : isMain_(isMainLoop), owner_(std::this_thread::get_id()), handle_(std::make_shared<LoopHandle>(this)) {}

ThreadRunLoop::~ThreadRunLoop() { handle_->forget(); }

void ThreadRunLoop::wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (waiter_) waiter_->wake();
  }
  wake_.notify_all();
}

void ThreadRunLoop::add(os::TimerRef timer, os::RunLoopMode mode) {
  if (!timer || !timer->isValid()) return;
  double step = os::timerStep(timer->timeInterval(), timer->repeats());
  addAt(std::move(timer), mode, monotonicSeconds() + step);
}

void ThreadRunLoop::addAt(os::TimerRef timer, os::RunLoopMode mode, double due) {
  if (!timer || !timer->isValid()) return;
  if (std::isnan(due)) due = monotonicSeconds();
  // A worker ends once it holds no valid timer: an invalidation elsewhere must reach it.
  if (!isMain_)
    timer->setOnInvalidate([handle = std::weak_ptr<LoopHandle>(handle_)] {
      if (auto h = handle.lock()) h->wake();
    });
  {
    std::lock_guard<std::mutex> lock(mutex_);
    push(mode == os::RunLoopMode::Common ? commonHeap_ : defaultHeap_, Entry{std::move(timer), due, 0});
    if (waiter_ && !runsLoopWork()) waiter_->wake();
  }
  wake_.notify_all();
}

void ThreadRunLoop::push(Heap& heap, Entry e) {
  e.seq = nextSeq_++;
  heap.push_back(std::move(e));
  std::push_heap(heap.begin(), heap.end(), Later{});
  // Replaced timers stay in the heap until due; sweep them now and then so it cannot grow unbounded.
  if (defaultHeap_.size() + commonHeap_.size() >= pruneAt_) {
    pruneLocked();
    pruneAt_ = std::max<size_t>(64, 2 * (defaultHeap_.size() + commonHeap_.size()));
  }
}

void ThreadRunLoop::pruneLocked() {
  for (Heap* heap : {&defaultHeap_, &commonHeap_}) {
    auto dead =
        std::remove_if(heap->begin(), heap->end(), [](const Entry& e) { return !e.timer->isValid(); });
    if (dead == heap->end()) continue;
    heap->erase(dead, heap->end());
    std::make_heap(heap->begin(), heap->end(), Later{});
  }
}

bool ThreadRunLoop::anyValidLocked() {
  pruneLocked();
  return !defaultHeap_.empty() || !commonHeap_.empty();
}

ThreadRunLoop::Heap* ThreadRunLoop::nextHeap() {
  // Workers ignore the main loop's state; on main, default-mode timers wait out nested states.
  bool defaultRuns = !isMain_ || state_.load() == os::MainLoopState::Default;
  Heap* best = commonHeap_.empty() ? nullptr : &commonHeap_;
  if (defaultRuns && !defaultHeap_.empty()) {
    if (!best || Later{}(best->front(), defaultHeap_.front())) best = &defaultHeap_;
  }
  return best;
}

bool ThreadRunLoop::fireDue(std::unique_lock<std::mutex>& lock) {
  Heap* heap = nextHeap();
  if (!heap || heap->front().due > monotonicSeconds()) return false;
  std::pop_heap(heap->begin(), heap->end(), Later{});
  Entry e = std::move(heap->back());
  heap->pop_back();
  bool toCommon = heap == &commonHeap_;
  lock.unlock();
  {
    // The timer and its block are dropped outside the lock: their destructors may post.
    os::TimerRef timer = std::move(e.timer);
    unseenWork_ = true;
    bool fired = timer->fire();
    // Also after: a nested loop the timer ran may have followed what came before.
    unseenWork_ = true;
    if (fired && timer->repeats() && timer->isValid()) {
      double step = os::timerStep(timer->timeInterval(), timer->repeats());
      double next = os::nextDueTime(e.due, step, monotonicSeconds());
      lock.lock();
      push(toCommon ? commonHeap_ : defaultHeap_, Entry{std::move(timer), next, 0});
      lock.unlock();
    }
  }
  lock.lock();
  return true;
}

bool ThreadRunLoop::runQueued(std::unique_lock<std::mutex>& lock) {
  if (queue_.empty()) return false;
  std::function<void()> work = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  unseenWork_ = true;
  work();
  work = nullptr;
  unseenWork_ = true;
  if (afterEachItem_) {
    unseenWork_ = false;
    afterEachItem_();
  }
  lock.lock();
  return true;
}

bool ThreadRunLoop::runsLoopWork() const {
  // The thread first: only the loop's own thread may read inBody_.
  return std::this_thread::get_id() == owner_ && inBody_;
}

bool ThreadRunLoop::followUnseenWork(std::unique_lock<std::mutex>& lock) {
  if (!unseenWork_ || !beforeRest_) return false;
  unseenWork_ = false;
  lock.unlock();
  beforeRest_();
  lock.lock();
  return true;
}

void ThreadRunLoop::loop(const std::function<bool()>& done) {
  const bool wasInBody = inBody_;
  inBody_ = true;
  auto leave = [this, wasInBody] {
    inBody_ = wasInBody;
    // The outermost loop that ends consumes the stop request.
    if (--depth_ == 0) {
      stopRequested_ = false;
    } else if (waiter_) {
      // This loop may have run inside the enclosing loop's wait, which should look again now.
      waiter_->wake();
    }
  };
  // Declared before the lock, so the lock is let go first when something throws through.
  LockedExit<decltype(leave)> exit(mutex_, leave);
  std::unique_lock<std::mutex> lock(mutex_);
  if (++depth_ == 1) lastRest_ = monotonicSeconds();

  auto finished = [&] {
    if (stopRequested_) return true;
    if (!done) return false;
    lock.unlock();
    bool d = done();
    lock.lock();
    return d || stopRequested_;
  };

  while (!finished()) {
    if (!isMain_ && queue_.empty() && !anyValidLocked()) break;
    bool fired = fireDue(lock);
    if (fired && finished()) break;
    bool ran = runQueued(lock);
    if (fired || ran) {
      if (waiter_ && monotonicSeconds() - lastRest_ >= kBusyPoll) {
        followUnseenWork(lock);
        rest(lock, 0);
      }
      continue;
    }
    if (stopRequested_) continue;

    // A stopped timer's due time wakes nobody: it leaves the heap now, dropped outside the lock.
    std::vector<os::TimerRef> dead;
    for (Heap* heap : {&defaultHeap_, &commonHeap_}) takeStoppedFirst(*heap, Later{}, dead);
    if (!dead.empty()) {
      lock.unlock();
      dead.clear();
      lock.lock();
      continue;
    }
    // The hook may post or arm: the loop looks again before it rests.
    if (followUnseenWork(lock)) continue;
    double now = monotonicSeconds();
    // Without a timer due, only a nested loop wakes by itself (for its done()).
    double wait = done ? kNestedWake : std::numeric_limits<double>::infinity();
    if (Heap* heap = nextHeap()) wait = std::min(wait, heap->front().due - now);
    if (wait > 0) rest(lock, wait);
  }
  lock.unlock();
}

void ThreadRunLoop::rest(std::unique_lock<std::mutex>& lock, double seconds) {
  if (LoopWaiter* waiter = waiter_) {
    const bool wasInBody = inBody_;
    inBody_ = false;
    lock.unlock();
    waiter->wait(seconds);
    lock.lock();
    inBody_ = wasInBody;
    lastRest_ = monotonicSeconds();
  } else if (std::isinf(seconds)) {
    wake_.wait(lock);
  } else if (seconds > 0) {
    wake_.wait_for(lock, std::chrono::duration<double>(seconds));
  }
}

void ThreadRunLoop::setWaiter(LoopWaiter* waiter) {
  if (std::this_thread::get_id() != owner_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (waiter_ == waiter) return;
  if (waiter_) waiter_->wake();
  waiter_ = waiter;
}

void ThreadRunLoop::run() {
  if (std::this_thread::get_id() != owner_) return;
  loop(nullptr);
}

void ThreadRunLoop::runNested(os::MainLoopState state, const std::function<bool()>& done) {
  if (std::this_thread::get_id() != owner_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    states_.push_back(state);
    state_.store(state);
  }
  auto restore = [this] {
    states_.pop_back();
    state_.store(states_.empty() ? os::MainLoopState::Default : states_.back());
  };
  LockedExit<decltype(restore)> exit(mutex_, restore);
  std::function<bool()> until = done ? done : [] { return false; };
  loop(until);
}

void ThreadRunLoop::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
    if (waiter_) waiter_->wake();
  }
  wake_.notify_all();
}

void ThreadRunLoop::post(std::function<void()> work) {
  if (!work) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
    if (waiter_ && !runsLoopWork()) waiter_->wake();
  }
  wake_.notify_all();
}

// ---- ThreadExecutor::Pool

void ThreadExecutor::Pool::post(std::function<void()> work) {
  if (!work) return;
  std::vector<std::thread> finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(work));
    if (free_ < queue_.size() && serving_ < size_) {
      try {
        threads_.emplace_back([this] { serve(); });
        ++serving_;
      } catch (const std::system_error& e) {
        std::fprintf(stderr, "executor: cannot start a queue thread: %s\n", e.what());
      }
    }
    for (std::thread::id id : ended_) {
      auto it = std::find_if(threads_.begin(), threads_.end(),
                             [id](const std::thread& t) { return t.get_id() == id; });
      finished.push_back(std::move(*it));
      threads_.erase(it);
    }
    ended_.clear();
  }
  wake_.notify_one();
  // An ended thread takes no lock any more: it is joined as soon as it has returned.
  for (auto& t : finished) t.join();
}

void ThreadExecutor::Pool::serve() {
  pthread_setname_np(pthread_self(), name_);
  std::unique_lock<std::mutex> l(mutex_);
  const auto idle = std::chrono::duration<double>(idleSeconds_);
  for (;;) {
    if (queue_.empty() && !stopping_) {
      ++free_;
      const bool woken = wake_.wait_for(l, idle, [this] { return stopping_ || !queue_.empty(); });
      --free_;
      if (!woken) break;
    }
    if (queue_.empty()) break;
    std::function<void()> item = std::move(queue_.front());
    queue_.pop_front();
    l.unlock();
    item();
    item = nullptr;
    l.lock();
  }
  --serving_;
  if (!stopping_) ended_.push_back(std::this_thread::get_id());
}

void ThreadExecutor::Pool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
    ended_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads) {
    // Destroyed from one of its own items: that thread cannot wait for itself.
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else {
      t.join();
    }
  }
}

// ---- ThreadExecutor

ThreadExecutor::ThreadExecutor(TimerThreads timerThreads, double idleSeconds)
    : mainThread_(std::this_thread::get_id()),
      timerThreads_(timerThreads),
      main_(std::make_unique<ThreadRunLoop>(true)),
      workers_(std::make_shared<Workers>()),
      global_(4, kGlobalThreadName, idleSeconds),
      network_(1, kNetworkThreadName, idleSeconds) {}

ThreadExecutor::~ThreadExecutor() {
  global_.shutdown();
  network_.shutdown();
  // Their timers may stay valid for ever (nothing invalidates them at the end): stop the loops.
  std::vector<std::weak_ptr<LoopHandle>> loops;
  {
    std::lock_guard<std::mutex> lock(workers_->mutex);
    workers_->stopping = true;
    loops.swap(workers_->loops);
  }
  for (auto& weak : loops) {
    if (auto handle = weak.lock()) handle->stop();
  }
  if (!waitForWorkers(2.0)) {
    std::fprintf(stderr, "executor: %zu worker thread(s) still running at shutdown\n", liveWorkers());
  }
}

void ThreadExecutor::async(os::DispatchQueue::Kind queue, std::function<void()> work) {
  switch (queue) {
    case os::DispatchQueue::Kind::Main:
      main_->post(std::move(work));
      return;
    case os::DispatchQueue::Kind::Global:
      global_.post(std::move(work));
      return;
    case os::DispatchQueue::Kind::Network:
      network_.post(std::move(work));
      return;
  }
}

os::RunLoop& ThreadExecutor::mainRunLoop() { return *main_; }

os::RunLoop& ThreadExecutor::currentRunLoop() {
  if (isMainThread()) return *main_;
  if (!tCurrentLoop) {
    tCurrentLoop = std::make_unique<ThreadRunLoop>(false);
    std::lock_guard<std::mutex> lock(workers_->mutex);
    auto& loops = workers_->loops;
    loops.erase(std::remove_if(loops.begin(), loops.end(), [](const auto& w) { return w.expired(); }),
                loops.end());
    loops.push_back(tCurrentLoop->handle());
    // Made while the executor goes: it ends at once.
    if (workers_->stopping) tCurrentLoop->stop();
  }
  return *tCurrentLoop;
}

void ThreadExecutor::detachThread(std::function<void()> body) {
  if (!body) return;
  std::shared_ptr<Workers> workers = workers_;
  {
    std::lock_guard<std::mutex> lock(workers->mutex);
    ++workers->live;
  }
  auto finish = [workers] {
    {
      std::lock_guard<std::mutex> lock(workers->mutex);
      --workers->live;
    }
    workers->changed.notify_all();
  };
  try {
    std::thread([body = std::move(body), finish]() mutable {
      {
        std::function<void()> b = std::move(body);
        b();
      }
      // What the thread's loop holds goes before the thread counts as finished.
      tCurrentLoop.reset();
      finish();
    }).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "executor: cannot start a thread: %s\n", e.what());
    finish();
  }
}

void ThreadExecutor::armOnTimerThread(os::TimerRef timer) {
  if (timerThreads_ == TimerThreads::Own) {
    os::Executor::armOnTimerThread(std::move(timer));
    return;
  }
  main_->add(std::move(timer), os::RunLoopMode::Common);
}

bool ThreadExecutor::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

os::MainLoopState ThreadExecutor::mainLoopState() const { return main_->state(); }

void ThreadExecutor::runNested(os::MainLoopState state, const std::function<bool()>& done) {
  if (!isMainThread()) return;
  main_->runNested(state, done);
}

void ThreadExecutor::stopMain() { main_->stop(); }

size_t ThreadExecutor::liveWorkers() const {
  std::lock_guard<std::mutex> lock(workers_->mutex);
  return workers_->live;
}

bool ThreadExecutor::waitForWorkers(double seconds) const {
  std::unique_lock<std::mutex> lock(workers_->mutex);
  return workers_->changed.wait_for(lock, std::chrono::duration<double>(seconds),
                                    [this] { return workers_->live == 0; });
}

// ---- SteadyClock

os::Date SteadyClock::now() const {
  return os::Date::fromSeconds(
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
}

double SteadyClock::monotonic() const { return monotonicSeconds(); }

double SteadyClock::sinceBoot() const { return bootTimeSeconds(); }

std::string SteadyClock::bootId() const { return currentBootId(); }

}  // namespace linuxhost
