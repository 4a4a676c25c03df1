#pragma once
// The simulated host's executor: every "thread" is a context run on the caller's one thread, and
// time is a virtual monotonic clock (seconds, from 0) that moves only when advance() is called.
//
// Contexts: the main context (one), one per worker thread (with its own run loop), one transient
// context per global-queue item, and one serial context for the network queue. Outside any item
// the caller is in the main context.
//
// Ready work is one first-in first-out list in post order, so each context keeps its order and
// contexts interleave by post order. Timers fire in (due, arming order) across all run loops;
// main-run-loop default-mode timers wait while the main loop is Modal or Tracking and fire at the
// current instant once it returns. Due times follow platform/os/timer_grid.h. A timer whose
// firing is under way is not fired again by a nested loop.
//
// Re-entrant: an item or timer may call advance() (a modal alert answered after time passes);
// the inner call runs the later work while the outer one is suspended, which then carries on from
// the new now.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/runloop.h"

namespace sim {

class VirtualExecutor final : public os::Executor {
 public:
  enum class ContextKind { Main, Worker, Global, Network };

  VirtualExecutor();
  ~VirtualExecutor() override;
  VirtualExecutor(const VirtualExecutor&) = delete;
  VirtualExecutor& operator=(const VirtualExecutor&) = delete;

  // os::Executor
  void async(os::DispatchQueue::Kind queue, std::function<void()> work) override;
  os::RunLoop& mainRunLoop() override;
  // Global and network items have a run loop nobody runs: a timer added there never fires.
  os::RunLoop& currentRunLoop() override;
  void detachThread(std::function<void()> body) override;
  bool isMainThread() const override;
  os::MainLoopState mainLoopState() const override;
  // Runs ready work and eligible timers at the current instant while !done(); no time passes on
  // its own, so it returns when nothing is left to run even if done() is still false.
  void runNested(os::MainLoopState state, const std::function<bool()>& done) override;

  // The virtual monotonic clock.
  double now() const { return now_; }
  // advanceTo(now() + seconds); a negative or NaN `seconds` is 0.
  void advance(double seconds);
  // Moves the clock to `monotonic`, running on the way every timer and scheduled action due at
  // or before it, each at its own due time in (due, arming order), and the work they post at
  // their instant. The end instant is run to the end: what is due exactly then fires (also what
  // is armed then to fire at once), and what is posted then runs, before the call returns.
  // The clock then stands at the target: later when a nested advance went past it; at the
  // livelock's instant when the machine halted on the way; and a nested advance returns at once,
  // where it stands, when the running instance is ending.
  // A repeating timer fires at each point of its grid on the way. Points it misses are skipped,
  // never fired in a burst: one held back (a default-mode main timer while the main loop is Modal
  // or Tracking) fires once at the instant it is let go, then on its grid; one whose own firing
  // ran past further points (a nested advance inside it) goes on at its first point after that.
  // A target before now (or NaN) is taken as now; an infinite one is refused with an error and
  // nothing runs.
  void advanceTo(double monotonic);
  // advanceTo(now()): runs what is ready and what is due at the current instant (held-back timers
  // included once their loop has returned); the clock moves only when a nested advance moves it.
  void runUntilIdle();

  // Valid armed timers with this label, across every run loop.
  std::size_t liveTimerCount(std::string_view label);
  // The first of them (the main loop's before the workers'), or null: a test fires it by hand to
  // race its firing.
  os::TimerRef liveTimer(std::string_view label);
  // Worker contexts still alive: a body not yet run, or a valid timer in their run loop.
  std::size_t workerCount();
  ContextKind currentContextKind() const;
  // Differs between contexts; stable for one context's life.
  uint64_t currentContextId() const;

  void pushMainState(os::MainLoopState state);
  // Ignored when nothing was pushed.
  void popMainState();

  // Host-level actions at a virtual time, ordered with timers by (due, order of scheduling) and
  // held back by nothing; they run in the main context. Dropped by reset().
  void scheduleAction(double monotonic, std::function<void()> action);

  // Runs `fn` now as a main-context item (counted, hooked), outside the queue.
  void runInMain(const std::function<void()>& fn);

  // Stops every loop once the item now running returns (nested loops unwind), then runs
  // `action` outside all items. Outside any item it runs at once.
  void endAfterCurrentItem(std::function<void()> action);
  // An endAfterCurrentItem action waits for the items to return.
  bool ending() const { return stopping_; }
  // Drops every queued item, armed timer, worker and scheduled action, and the main states (a
  // program instance ended); the clock stays. Inside an item it waits until the item returns.
  void reset();

  // Called after each work item, timer firing and action.
  void setAfterEachItem(std::function<void()> hook) { afterEachItem_ = std::move(hook); }
  // Told of errors (a livelock); they are kept in errors() as well.
  void setErrorHandler(std::function<void(const std::string&)> handler) {
    errorHandler_ = std::move(handler);
  }
  const std::vector<std::string>& errors() const { return errors_; }
  // Set after a livelock: nothing runs any more until reset().
  bool halted() const { return halted_; }

  // More work items and firings than this at one instant is a livelock.
  static constexpr std::size_t kLivelockLimit = 1000000;

 private:
  struct Context;
  class Loop;
  struct TimerEntry;
  struct WorkItem {
    std::shared_ptr<Context> context;
    std::function<void()> fn;
  };
  struct Action {
    double due;
    uint64_t seq;
    std::function<void()> fn;
  };
  struct Candidate;

  bool drainReady();
  bool runOneReady();
  bool findNext(double limit, Candidate& out);
  void fireCandidate(Candidate& c);
  void runIn(const std::shared_ptr<Context>& ctx, const std::function<void()>& fn);
  bool countStep();
  bool stopped() const { return halted_ || stopping_; }
  void finishIfEnding();
  void purgeWorkers();
  std::vector<os::TimerRef> liveTimers(std::string_view label);
  void dropEverything();
  void reportError(const std::string& text);
  bool heldBack(const Loop& loop, const TimerEntry& e) const;

  double now_ = 0;
  uint64_t seq_ = 0;
  uint64_t nextContextId_ = 1;
  std::shared_ptr<Context> main_;
  std::shared_ptr<Context> network_;
  std::unique_ptr<Loop> inert_;
  Context* current_ = nullptr;
  std::deque<WorkItem> ready_;
  std::map<uint64_t, std::shared_ptr<Context>> workers_;
  std::vector<Action> actions_;
  std::vector<os::MainLoopState> states_;
  int depth_ = 0;
  bool stopping_ = false;
  bool halted_ = false;
  std::function<void()> pendingEnd_;
  double instant_ = -1;
  std::size_t instantCount_ = 0;
  std::function<void()> afterEachItem_;
  std::function<void(const std::string&)> errorHandler_;
  std::vector<std::string> errors_;
};

}  // namespace sim
