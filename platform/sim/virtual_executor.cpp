/*
 * Plays threads, run loops and timers on one real thread against the clock in now_. Posted work
 * waits in ready_, timers in their context's Loop and host actions in actions_; advanceTo and
 * runNested run ready work first, then let findNext pick the earliest due candidate for
 * fireCandidate. All of it passes through runIn, which tracks the current context and nesting
 * depth. The loops stop on stopping_ or halted_, and a requested end waits in pendingEnd_ until
 * finishIfEnding sees depth zero, so code that runs an item calls finishIfEnding afterwards.
 */
#include "platform/sim/virtual_executor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/os/timer_grid.h"

namespace sim {

struct VirtualExecutor::TimerEntry {
  os::TimerRef timer;
  double step = 0;
  double due = 0;
  uint64_t seq = 0;
  os::RunLoopMode mode = os::RunLoopMode::Default;
  bool firing = false;
};

// Only a list of armed timers: run() returns at once because the executor fires the entries from
// outside, and an inert loop drops what is added.
class VirtualExecutor::Loop final : public os::RunLoop {
 public:
  Loop(VirtualExecutor* ex, bool isMainLoop, bool inert) : ex_(ex), isMain_(isMainLoop), inert_(inert) {}

  void add(os::TimerRef timer, os::RunLoopMode mode) override {
    if (!timer || !timer->isValid() || inert_) return;
    for (auto& e : entries) {
      if (e->timer == timer) {
        // Already armed here: it joins the other mode, its due time stays.
        if (mode == os::RunLoopMode::Common) e->mode = mode;
        return;
      }
    }
    auto e = std::make_shared<TimerEntry>();
    e->timer = std::move(timer);
    e->step = os::timerStep(e->timer->timeInterval(), e->timer->repeats());
    // The first firing lies one step after arming: armed at 10 with a step of 2, it is due at 12.
    // The sequence number below comes from the counter scheduleAction also uses, so timers and
    // actions due together can be ordered.
    e->due = ex_->now_ + e->step;
    e->seq = ++ex_->seq_;
    e->mode = mode;
    entries.push_back(std::move(e));
  }
  void run() override {}
  bool isMain() const override { return isMain_; }

  // Moves entries of invalidated timers (not firing) out, so their blocks die outside the scan.
  void sweep(std::vector<os::TimerRef>& graveyard) {
    // Stable, so the remaining entries keep arming order. A firing entry stays even when invalid,
    // because fireCandidate takes it out itself.
    auto keep = std::stable_partition(
        entries.begin(), entries.end(),
        [](const std::shared_ptr<TimerEntry>& e) { return e->firing || e->timer->isValid(); });
    for (auto it = keep; it != entries.end(); ++it) graveyard.push_back(std::move((*it)->timer));
    entries.erase(keep, entries.end());
  }

  std::vector<std::shared_ptr<TimerEntry>> entries;

 private:
  VirtualExecutor* ex_;
  bool isMain_;
  bool inert_;
};

struct VirtualExecutor::Context {
  ContextKind kind;
  uint64_t id;
  std::unique_ptr<Loop> loop;  // main and workers
  int busy = 0;                // items of this context on the stack
  bool bodyPending = false;    // a worker whose body has not run yet
};

struct VirtualExecutor::Candidate {
  double due = 0;
  uint64_t seq = 0;
  std::shared_ptr<Context> context;
  std::shared_ptr<TimerEntry> entry;
  bool isAction = false;
};

VirtualExecutor::VirtualExecutor() {
  main_ = std::make_shared<Context>(Context{ContextKind::Main, nextContextId_++, nullptr});
  main_->loop = std::make_unique<Loop>(this, true, false);
  network_ = std::make_shared<Context>(Context{ContextKind::Network, nextContextId_++, nullptr});
  inert_ = std::make_unique<Loop>(this, false, true);
  current_ = main_.get();
}

VirtualExecutor::~VirtualExecutor() { dropEverything(); }

void VirtualExecutor::async(os::DispatchQueue::Kind queue, std::function<void()> work) {
  if (!work) return;
  switch (queue) {
    case os::DispatchQueue::Kind::Main:
      ready_.push_back({main_, std::move(work)});
      break;
    case os::DispatchQueue::Kind::Global:
      ready_.push_back({std::make_shared<Context>(Context{ContextKind::Global, nextContextId_++, nullptr}),
                        std::move(work)});
      break;
    case os::DispatchQueue::Kind::Network:
      ready_.push_back({network_, std::move(work)});
      break;
  }
}

os::RunLoop& VirtualExecutor::mainRunLoop() { return *main_->loop; }

os::RunLoop& VirtualExecutor::currentRunLoop() {
  if (current_ && current_->loop) return *current_->loop;
  return *inert_;
}

void VirtualExecutor::detachThread(std::function<void()> body) {
  auto ctx = std::make_shared<Context>(Context{ContextKind::Worker, nextContextId_++, nullptr});
  ctx->loop = std::make_unique<Loop>(this, false, false);
  // Before its body runs the worker has no timer, so this flag is what keeps purgeWorkers from
  // dropping it.
  ctx->bodyPending = true;
  workers_[ctx->id] = ctx;
  // An empty body becomes a no-op, so the item can be called and still clears bodyPending.
  ready_.push_back({std::move(ctx), body ? std::move(body) : [] {}});
}

bool VirtualExecutor::isMainThread() const { return current_ == main_.get(); }

os::MainLoopState VirtualExecutor::mainLoopState() const {
  return states_.empty() ? os::MainLoopState::Default : states_.back();
}

void VirtualExecutor::pushMainState(os::MainLoopState state) { states_.push_back(state); }

void VirtualExecutor::popMainState() {
  if (!states_.empty()) states_.pop_back();
}

VirtualExecutor::ContextKind VirtualExecutor::currentContextKind() const { return current_->kind; }
uint64_t VirtualExecutor::currentContextId() const { return current_->id; }

void VirtualExecutor::scheduleAction(double monotonic, std::function<void()> action) {
  if (!action) return;
  // Written as a negation so that NaN, which fails the comparison, also becomes now.
  if (!(monotonic >= now_)) monotonic = now_;
  actions_.push_back({monotonic, ++seq_, std::move(action)});
}

void VirtualExecutor::runInMain(const std::function<void()>& fn) {
  if (halted_ || !fn) return;
  if (!countStep()) return;
  runIn(main_, fn);
  finishIfEnding();
}

void VirtualExecutor::endAfterCurrentItem(std::function<void()> action) {
  if (!action) return;
  if (depth_ == 0) {
    action();
    return;
  }
  if (pendingEnd_) {
    pendingEnd_ = [first = std::move(pendingEnd_), second = std::move(action)] {
      first();
      second();
    };
  } else {
    pendingEnd_ = std::move(action);
  }
  stopping_ = true;
}

void VirtualExecutor::reset() {
  if (depth_ > 0) {
    endAfterCurrentItem([this] { dropEverything(); });
    return;
  }
  dropEverything();
}

void VirtualExecutor::dropEverything() {
  // Dropped work may hold objects whose destructors post or arm again: sweep until quiet.
  for (int round = 0; round < 16; ++round) {
    // Swapping into locals empties the members first, so a destructor that posts or arms adds to
    // fresh containers, not to one being cleared. The next round picks that up; a round that found
    // nothing ends the loop.
    std::deque<WorkItem> items;
    items.swap(ready_);
    std::map<uint64_t, std::shared_ptr<Context>> workers;
    workers.swap(workers_);
    std::vector<std::shared_ptr<TimerEntry>> timers;
    timers.swap(main_->loop->entries);
    std::vector<Action> actions;
    actions.swap(actions_);
    bool any = !items.empty() || !workers.empty() || !timers.empty() || !actions.empty();
    items.clear();
    timers.clear();
    actions.clear();
    workers.clear();
    if (!any) break;
  }
  states_.clear();
  stopping_ = false;
  halted_ = false;
  pendingEnd_ = nullptr;
  instantCount_ = 0;
}

void VirtualExecutor::reportError(const std::string& text) {
  errors_.push_back(text);
  if (errorHandler_) errorHandler_(text);
}

bool VirtualExecutor::countStep() {
  // The count belongs to one instant and restarts once the clock has moved. Item 1000000 at an
  // instant still runs; the next one halts the machine instead of running.
  if (now_ != instant_) {
    instant_ = now_;
    instantCount_ = 0;
  }
  if (++instantCount_ > kLivelockLimit) {
    halted_ = true;
    reportError("livelock: more than " + std::to_string(kLivelockLimit) +
                " items at t=" + std::to_string(now_) + " s; the machine stopped");
    return false;
  }
  return true;
}

// The guard restores the previous context and both counters even when fn throws. Its block ends
// before the hook, so the hook sees the outer context and depth.
void VirtualExecutor::runIn(const std::shared_ptr<Context>& ctx, const std::function<void()>& fn) {
  {
    struct Restore {
      VirtualExecutor* ex;
      Context* saved;
      Context* ctx;
      ~Restore() {
        --ex->depth_;
        --ctx->busy;
        ex->current_ = saved;
      }
    } restore{this, current_, ctx.get()};
    current_ = ctx.get();
    ++ctx->busy;
    ++depth_;
    fn();
  }
  if (afterEachItem_) afterEachItem_();
}

void VirtualExecutor::finishIfEnding() {
  if (!stopping_ || depth_ != 0) return;
  // State is cleared before the action runs, so the action may start loops or request another end.
  // The local also keeps the function alive when it calls dropEverything, which resets
  // pendingEnd_.
  stopping_ = false;
  auto action = std::move(pendingEnd_);
  pendingEnd_ = nullptr;
  if (action) action();
}

bool VirtualExecutor::runOneReady() {
  if (ready_.empty() || halted_) return false;
  if (!countStep()) return false;
  WorkItem item = std::move(ready_.front());
  ready_.pop_front();
  if (item.context->kind == ContextKind::Worker) item.context->bodyPending = false;
  runIn(item.context, item.fn);
  return true;
}

// Returns false when the machine halted or an end still waits for outer items; at depth zero
// finishIfEnding clears the stop and the loop carries on.
bool VirtualExecutor::drainReady() {
  while (!stopped() && runOneReady()) finishIfEnding();
  return !stopped();
}

bool VirtualExecutor::heldBack(const Loop& loop, const TimerEntry& e) const {
  return loop.isMain() && e.mode == os::RunLoopMode::Default && mainLoopState() != os::MainLoopState::Default;
}

bool VirtualExecutor::findNext(double limit, Candidate& out) {
  std::vector<os::TimerRef> graveyard;  // dies after the scan
  bool found = false;
  // The smallest due time wins and the lower sequence number breaks a tie: of two entries due at 3
  // with numbers 7 and 4, number 4 is taken.
  auto better = [&](double due, uint64_t seq) {
    return !found || due < out.due || (due == out.due && seq < out.seq);
  };
  auto scan = [&](const std::shared_ptr<Context>& ctx) {
    Loop& loop = *ctx->loop;
    loop.sweep(graveyard);
    for (auto& e : loop.entries) {
      if (e->firing || e->due > limit || heldBack(loop, *e) || !better(e->due, e->seq)) continue;
      out = Candidate{e->due, e->seq, ctx, e, false};
      found = true;
    }
  };
  scan(main_);
  for (auto& [id, w] : workers_) scan(w);
  for (auto& a : actions_) {
    if (a.due > limit || !better(a.due, a.seq)) continue;
    out = Candidate{a.due, a.seq, nullptr, nullptr, true};
    found = true;
  }
  return found;
}

void VirtualExecutor::fireCandidate(Candidate& c) {
  if (c.isAction) {
    // Found again by sequence number, then moved out and erased before it runs, so a nested
    // advance cannot run it twice.
    auto it = std::find_if(actions_.begin(), actions_.end(), [&](const Action& a) { return a.seq == c.seq; });
    if (it == actions_.end()) return;
    std::function<void()> fn = std::move(it->fn);
    actions_.erase(it);
    runIn(main_, fn);
    return;
  }
  std::shared_ptr<TimerEntry> e = c.entry;
  os::TimerRef timer = e->timer;
  e->firing = true;
  runIn(c.context, [&timer] { timer->fire(); });
  e->firing = false;
  // The entry may be gone: a reset, or the loop swept it while the firing ran.
  auto& entries = c.context->loop->entries;
  auto it = std::find(entries.begin(), entries.end(), e);
  if (it != entries.end()) {
    if (timer->repeats() && timer->isValid()) {
      // Counting from the old due time, not from now, keeps the grid: with a step of 2, a firing
      // due at 3 whose nested advance reached 8 skips 5 and 7 and is next due at 9.
      e->due = os::nextDueTime(e->due, e->step, now_);
    } else {
      entries.erase(it);
    }
  }
  timer.reset();
  e.reset();
  // The caller's candidate outlives this call; left filled, it would hold a finished timer and its
  // worker through finishIfEnding.
  c = Candidate{};
  purgeWorkers();
}

// Drops workers that are not running, have started their body and hold no valid timer. What is
// removed dies after the loop, since destructors may run code that changes workers_ under the
// iterator.
void VirtualExecutor::purgeWorkers() {
  std::vector<os::TimerRef> graveyard;
  std::vector<std::shared_ptr<Context>> ended;
  for (auto it = workers_.begin(); it != workers_.end();) {
    Context& w = *it->second;
    if (w.busy == 0 && !w.bodyPending) {
      w.loop->sweep(graveyard);
      if (w.loop->entries.empty()) {
        ended.push_back(std::move(it->second));
        it = workers_.erase(it);
        continue;
      }
    }
    ++it;
  }
}

void VirtualExecutor::advance(double seconds) {
  if (!(seconds > 0)) seconds = 0;
  advanceTo(now_ + seconds);
}

void VirtualExecutor::advanceTo(double target) {
  // With a repeating timer armed, an unending target would never be reached. NaN passes this test
  // and becomes now below.
  if (std::isinf(target)) {
    reportError("advance to an unending time refused");
    return;
  }
  if (!(target >= now_)) target = now_;
  for (;;) {
    if (!drainReady()) return;
    Candidate c;
    if (!findNext(target, c)) break;
    // A timer that was held back can be due in the past, and the clock must not go back: due at 3
    // and released at 8, it fires at 8. The clock moves before countStep, which counts by instant.
    now_ = std::max(now_, c.due);
    if (!countStep()) return;
    fireCandidate(c);
    finishIfEnding();
    if (stopped()) return;
  }
  // A nested advance may have gone past the target already.
  if (now_ < target) now_ = target;
  // Timer blocks freed by the last findNext may have posted work while dying.
  drainReady();
}

void VirtualExecutor::runUntilIdle() { advanceTo(now_); }

void VirtualExecutor::runNested(os::MainLoopState state, const std::function<bool()>& done) {
  std::size_t level = states_.size();
  pushMainState(state);
  while (!stopped() && !(done && done())) {
    if (runOneReady()) {
      finishIfEnding();
      continue;
    }
    // runOneReady also returns false when it has just halted the machine.
    if (stopped()) break;
    Candidate c;
    if (!findNext(now_, c)) break;
    if (!countStep()) break;
    fireCandidate(c);
    finishIfEnding();
  }
  // Cutting back to the entry level also removes states left pushed inside, and does nothing if
  // the stack is already shorter.
  if (states_.size() > level) states_.resize(level);
}

std::vector<os::TimerRef> VirtualExecutor::liveTimers(std::string_view label) {
  purgeWorkers();
  std::vector<os::TimerRef> found;
  auto collect = [&](const Loop& loop) {
    for (auto& e : loop.entries)
      if (e->timer->isValid() && e->timer->label() == label) found.push_back(e->timer);
  };
  collect(*main_->loop);
  for (auto& [id, w] : workers_) collect(*w->loop);
  return found;
}

std::size_t VirtualExecutor::liveTimerCount(std::string_view label) { return liveTimers(label).size(); }

os::TimerRef VirtualExecutor::liveTimer(std::string_view label) {
  std::vector<os::TimerRef> found = liveTimers(label);
  return found.empty() ? nullptr : found.front();
}

std::size_t VirtualExecutor::workerCount() {
  purgeWorkers();
  return workers_.size();
}

}  // namespace sim
