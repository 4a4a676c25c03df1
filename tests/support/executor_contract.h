#pragma once
// The run-loop contract (platform/os/runloop.h) that every executor keeps, as one typed suite. A
// test program instantiates it with a driver for its executor:
//
//   struct Driver {
//     Driver();                 // installs a host with the executor; destroyed after each test
//     os::Executor& executor();
//     double now();             // the executor's monotonic seconds; any thread
//     // Runs the main loop in the default state, time passing, until pred() holds or
//     // kContractPatience seconds are up; returns pred().
//     bool runUntil(const std::function<bool()>& pred);
//     // The same with the main loop nested in `state`.
//     bool runNestedUntil(os::MainLoopState state, const std::function<bool()>& pred);
//     void pass(double seconds);  // lets time go by
//     bool workersEnded();        // waits (patience as above) until no worker thread is left
//     std::size_t liveWorkers();
//     // Arms a one-shot on `loop` (the current thread's or main) due at `due` on now()'s clock.
//     void armAt(os::RunLoop& loop, os::RunLoopMode mode, double due, os::Timer::Block block);
//     uint64_t threadId();        // differs between threads; stable for one thread
//   };
//
// What only one executor can show (exact virtual times, stopping a real loop from another thread)
// stays in that executor's own tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/os/main_queue_timer.h"
#include "platform/os/runloop.h"

namespace support {

inline constexpr double kContractPatience = 5.0;

template <typename Driver>
class ExecutorContract : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(d.workersEnded()) << d.liveWorkers() << " worker(s) left"; }
  Driver d;
};

TYPED_TEST_SUITE_P(ExecutorContract);

TYPED_TEST_P(ExecutorContract, MainQueueIsNeverInlineAndFirstInFirstOutAcrossSenders) {
  struct Run {
    int sender, index, ticket;
  };
  constexpr int kSenders = 4;
  constexpr int kEach = 200;
  bool firstRan = false;
  std::vector<Run> runs;  // touched on main only

  os::DispatchQueue::main().async([&] { firstRan = true; });
  EXPECT_FALSE(firstRan);

  // Posting under one lock makes the ticket order the posting order.
  std::mutex postOrder;
  int nextTicket = 0;
  for (int s = 0; s < kSenders; ++s) {
    os::Thread::detachNewThread([&, s] {
      for (int i = 0; i < kEach; ++i) {
        std::lock_guard<std::mutex> lock(postOrder);
        int ticket = nextTicket++;
        os::DispatchQueue::main().async([&, s, i, ticket] {
          EXPECT_TRUE(firstRan);
          runs.push_back({s, i, ticket});
        });
      }
    });
  }
  bool allRan = this->d.runUntil([&] { return runs.size() == size_t{kSenders * kEach}; });
  EXPECT_TRUE(this->d.workersEnded());  // before the senders' locals go
  ASSERT_TRUE(allRan);
  std::vector<int> lastIndex(kSenders, -1);
  for (size_t k = 0; k < runs.size(); ++k) {
    EXPECT_EQ(runs[k].ticket, static_cast<int>(k));
    EXPECT_EQ(runs[k].index, lastIndex[runs[k].sender] + 1);
    lastIndex[runs[k].sender] = runs[k].index;
  }
}

TYPED_TEST_P(ExecutorContract, EachThreadHasItsOwnRunLoopAndOnlyTheFirstIsMain) {
  EXPECT_TRUE(os::Thread::isMainThread());
  EXPECT_TRUE(os::RunLoop::current().isMain());
  EXPECT_EQ(&os::RunLoop::current(), &os::RunLoop::main());

  std::mutex m;
  std::vector<bool> seen;
  os::Thread::detachNewThread([&] {
    os::RunLoop& a = os::RunLoop::current();
    std::lock_guard<std::mutex> lock(m);
    seen = {os::Thread::isMainThread(), a.isMain(), &a == &os::RunLoop::current(),
            &a == &os::RunLoop::main()};
  });
  ASSERT_TRUE(this->d.workersEnded());
  EXPECT_EQ(seen, (std::vector<bool>{false, false, true, false}));
}

TYPED_TEST_P(ExecutorContract, WorkerTimerInvalidatedBeforeItIsArmedNeverFires) {
  std::atomic<int> fired{0};
  auto timer = os::Timer::make(0, false, [&](os::Timer&) { ++fired; });
  std::promise<void> invalidated;
  std::shared_future<void> go = invalidated.get_future().share();
  os::Thread::detachNewThread([timer, go] {
    go.wait();
    os::RunLoop& loop = os::RunLoop::current();
    loop.add(timer, os::RunLoopMode::Common);
    loop.run();
  });
  timer->invalidate();
  invalidated.set_value();

  EXPECT_TRUE(this->d.workersEnded());
  EXPECT_EQ(fired.load(), 0);
}

TYPED_TEST_P(ExecutorContract, NoWorkerTimerFiresAfterItsInvalidateReturns) {
  // Stopped at once, racing the worker's arming and, for the short ones, the firing itself.
  constexpr int kTimers = 50;
  std::atomic<bool> stopped[kTimers] = {};
  std::atomic<int> late{0};
  for (int i = 0; i < kTimers; ++i) {
    auto t = os::scheduledTimerOnNewThread(0.001 * (i % 5), i % 2 == 0, [&, i](os::Timer&) {
      if (stopped[i].load()) ++late;
    });
    t->invalidate();
    stopped[i] = true;
  }
  EXPECT_TRUE(this->d.workersEnded());
  EXPECT_EQ(late.load(), 0);
}

TYPED_TEST_P(ExecutorContract, RepeatingWorkerTimerStopsWhenInvalidatedFromMainAndItsThreadEnds) {
  std::atomic<int> ticks{0};
  std::atomic<bool> stopped{false};
  std::atomic<int> late{0};
  auto timer = os::scheduledTimerOnNewThread(0.005, true, [&](os::Timer&) {
    if (stopped.load()) ++late;
    ++ticks;
  });
  bool ticked = this->d.runUntil([&] { return ticks.load() >= 3; });
  EXPECT_EQ(this->d.liveWorkers(), 1u);

  timer->invalidate();
  stopped = true;
  EXPECT_TRUE(this->d.workersEnded());
  EXPECT_TRUE(ticked);
  EXPECT_EQ(late.load(), 0);
}

TYPED_TEST_P(ExecutorContract, WorkerWhoseFarTimerIsInvalidatedElsewhereEnds) {
  auto timer = os::Timer::make(3600, true, [](os::Timer&) { ADD_FAILURE() << "fired"; });
  std::atomic<bool> armed{false};
  os::Thread::detachNewThread([timer, &armed] {
    os::RunLoop& loop = os::RunLoop::current();
    loop.add(timer, os::RunLoopMode::Default);
    armed = true;
    loop.run();
  });
  bool wasArmed = this->d.runUntil([&] { return armed.load(); });
  EXPECT_TRUE(wasArmed);
  EXPECT_EQ(this->d.liveWorkers(), 1u);
  // Lets the worker settle into its wait, which nothing but its own wake-up ends.
  this->d.pass(0.02);
  timer->invalidate();
  EXPECT_TRUE(this->d.workersEnded());
}

TYPED_TEST_P(ExecutorContract, WorkerTimerStoppedByItsOwnBlockEndsItsThread) {
  std::atomic<int> ticks{0};
  os::scheduledTimerOnNewThread(0.002, true, [&](os::Timer& t) {
    if (++ticks == 3) t.invalidate();
  });
  EXPECT_TRUE(this->d.workersEnded());
  EXPECT_EQ(ticks.load(), 3);
}

// Due offsets (ms after a common base) in arming order; modes alternate on the main loop.
struct ContractArming {
  int offsetMs;
  const char* name;
};
inline const std::vector<ContractArming> kContractArmings = {{10, "c1"}, {0, "a1"}, {10, "c2"}, {0, "a2"},
                                                             {5, "b"},   {0, "a3"}, {10, "c3"}};
inline const std::vector<std::string> kContractFiringOrder = {"a1", "a2", "a3", "b", "c1", "c2", "c3"};

TYPED_TEST_P(ExecutorContract, EqualDueTimesFireInArmingOrderOnMain) {
  std::vector<std::string> order;
  double base = this->d.now() + 0.02;
  for (size_t i = 0; i < kContractArmings.size(); ++i) {
    std::string name = kContractArmings[i].name;
    this->d.armAt(os::RunLoop::main(), i % 2 ? os::RunLoopMode::Common : os::RunLoopMode::Default,
                  base + kContractArmings[i].offsetMs / 1000.0,
                  [&, name](os::Timer&) { order.push_back(name); });
  }
  ASSERT_TRUE(this->d.runUntil([&] { return order.size() == kContractArmings.size(); }));
  EXPECT_EQ(order, kContractFiringOrder);
}

TYPED_TEST_P(ExecutorContract, EqualDueTimesFireInArmingOrderOnAWorker) {
  std::mutex m;
  std::vector<std::string> order;
  os::Thread::detachNewThread([&] {
    os::RunLoop& loop = os::RunLoop::current();
    double base = this->d.now() + 0.02;
    for (const ContractArming& a : kContractArmings) {
      std::string name = a.name;
      this->d.armAt(loop, os::RunLoopMode::Common, base + a.offsetMs / 1000.0, [&, name](os::Timer&) {
        std::lock_guard<std::mutex> lock(m);
        order.push_back(name);
      });
    }
    loop.run();
  });
  ASSERT_TRUE(this->d.workersEnded());
  EXPECT_EQ(order, kContractFiringOrder);
}

TYPED_TEST_P(ExecutorContract, TimersOfOneIntervalFireInTheOrderTheyWereAdded) {
  std::vector<int> order;
  for (int i = 0; i < 20; ++i) os::Timer::scheduled(0.01, false, [&, i](os::Timer&) { order.push_back(i); });
  ASSERT_TRUE(this->d.runUntil([&] { return order.size() == 20; }));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
}

TYPED_TEST_P(ExecutorContract, OneShotReplacedAHundredTimesFiresOnceTheLastOne) {
  std::mutex m;
  std::vector<int> fired;
  os::TimerRef timer;
  for (int i = 0; i < 100; ++i) {
    if (timer) timer->invalidate();
    timer = os::scheduledTimerOnNewThread(
        0.2, false,
        [&, i](os::Timer&) {
          std::lock_guard<std::mutex> lock(m);
          fired.push_back(i);
        },
        "break");
  }
  EXPECT_TRUE(this->d.workersEnded());
  EXPECT_EQ(fired, std::vector<int>{99});
}

TYPED_TEST_P(ExecutorContract, NestedLoopRunsQueueAndCommonTimersButHoldsDefaultTimersBack) {
  for (os::MainLoopState state : {os::MainLoopState::Modal, os::MainLoopState::Tracking}) {
    SCOPED_TRACE(state == os::MainLoopState::Modal ? "modal" : "tracking");
    std::vector<std::string> events;  // main only
    auto has = [&](const std::string& e) { return std::count(events.begin(), events.end(), e) > 0; };

    os::performAfterDelay(0.01, [&] { events.push_back("delay"); });
    os::Timer::scheduled(0.01, false, [&](os::Timer&) { events.push_back("default"); });
    // Workers ignore the main loop's state: a default-mode worker timer still fires.
    os::Thread::detachNewThread([&] {
      os::Timer::scheduled(0.01, false, [&](os::Timer&) {
        os::DispatchQueue::main().async([&] { events.push_back("worker"); });
      });
      os::RunLoop::current().run();
    });
    os::Thread::detachNewThread([&] { os::DispatchQueue::main().async([&] { events.push_back("queue"); }); });
    // Due well after the delay, so the delay has fallen due inside the nested loop.
    os::RunLoop::main().add(os::Timer::make(0.05, false, [&](os::Timer&) { events.push_back("common"); }),
                            os::RunLoopMode::Common);
    os::MainLoopState inside = os::MainLoopState::Default;
    os::DispatchQueue::main().async([&] { inside = this->d.executor().mainLoopState(); });

    this->d.runNestedUntil(state, [&] { return has("common") && has("worker") && has("queue"); });
    EXPECT_TRUE(has("common") && has("worker") && has("queue"));
    EXPECT_EQ(inside, state);
    EXPECT_FALSE(has("delay"));
    EXPECT_FALSE(has("default"));
    EXPECT_EQ(this->d.executor().mainLoopState(), os::MainLoopState::Default);

    ASSERT_TRUE(this->d.runUntil([&] { return has("delay") && has("default"); }));
    EXPECT_EQ(std::count(events.begin(), events.end(), "delay"), 1);
    EXPECT_TRUE(this->d.workersEnded());  // before `events` goes
  }
}

TYPED_TEST_P(ExecutorContract, NestedLoopsRestoreTheEnclosingState) {
  os::Executor& exec = this->d.executor();
  std::vector<os::MainLoopState> seen;
  bool innerDone = false;
  os::DispatchQueue::main().async([&] {
    seen.push_back(exec.mainLoopState());
    os::DispatchQueue::main().async([&] {
      seen.push_back(exec.mainLoopState());
      innerDone = true;
    });
    exec.runNested(os::MainLoopState::Tracking, [&] { return innerDone; });
    seen.push_back(exec.mainLoopState());
  });
  exec.runNested(os::MainLoopState::Modal, [&] { return seen.size() == 3; });
  EXPECT_EQ(seen, (std::vector<os::MainLoopState>{os::MainLoopState::Modal, os::MainLoopState::Tracking,
                                                  os::MainLoopState::Modal}));
  EXPECT_EQ(exec.mainLoopState(), os::MainLoopState::Default);
}

TYPED_TEST_P(ExecutorContract, RepeatingTimerHeldBackFiresOnceThenKeepsToItsGrid) {
  constexpr double kInterval = 0.01;
  int ticks = 0;
  auto timer = os::Timer::scheduled(kInterval, true, [&](os::Timer&) { ++ticks; });

  bool modalOver = false;
  os::RunLoop::main().add(os::Timer::make(0.15, false, [&](os::Timer&) { modalOver = true; }),
                          os::RunLoopMode::Common);
  ASSERT_TRUE(this->d.runNestedUntil(os::MainLoopState::Modal, [&] { return modalOver; }));
  EXPECT_EQ(ticks, 0);

  // About fifteen grid points went by; a burst would fire them all now.
  bool windowOver = false;
  double start = this->d.now();
  os::RunLoop::main().add(os::Timer::make(0.03, false, [&](os::Timer&) { windowOver = true; }),
                          os::RunLoopMode::Common);
  ASSERT_TRUE(this->d.runUntil([&] { return windowOver; }));
  double window = this->d.now() - start;
  timer->invalidate();
  EXPECT_GE(ticks, 1);
  EXPECT_LE(ticks, 2 + static_cast<int>(window / kInterval));
}

TYPED_TEST_P(ExecutorContract, GlobalWorkRunsOffTheMainThread) {
  constexpr int kItems = 20;
  std::atomic<int> ran{0};
  std::atomic<int> onMain{0};
  for (int i = 0; i < kItems; ++i) {
    os::DispatchQueue::global().async([&] {
      if (os::Thread::isMainThread()) ++onMain;
      ++ran;
    });
  }
  ASSERT_TRUE(this->d.runUntil([&] { return ran.load() == kItems; }));
  EXPECT_EQ(onMain.load(), 0);
}

TYPED_TEST_P(ExecutorContract, NetworkWorkRunsSeriallyInOrderOnOneThread) {
  constexpr int kItems = 100;
  std::mutex m;
  std::vector<int> order;
  std::set<uint64_t> threads;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  for (int i = 0; i < kItems; ++i) {
    os::DispatchQueue::network().async([&, i] {
      if (inside.fetch_add(1) != 0) ++overlaps;
      {
        std::lock_guard<std::mutex> lock(m);
        order.push_back(i);
        threads.insert(this->d.threadId());
      }
      inside.fetch_sub(1);
    });
  }
  ASSERT_TRUE(this->d.runUntil([&] {
    std::lock_guard<std::mutex> lock(m);
    return order.size() == kItems;
  }));
  for (int i = 0; i < kItems; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(this->d.threadId()), 0u);
}

TYPED_TEST_P(ExecutorContract, MainQueueTimerRunsNoWorkOfAStoppedOrReplacedArming) {
  // Firings every millisecond pile up on the main queue behind the work; each third run replaces
  // the arming, the last one stops it, and what the older armings had posted is dropped.
  os::MainQueueTimer timer("guarded");
  std::vector<int> runs;  // the arming of each run; main only
  std::function<void(int)> arm = [&](int arming) {
    timer.start(0.001, true, [&, arming] {
      runs.push_back(arming);
      if (runs.size() % 3 != 0) return;
      if (arming < 3)
        arm(arming + 1);
      else
        timer.stop();
    });
  };
  arm(0);
  EXPECT_TRUE(this->d.runUntil([&] { return !timer.isArmed(); }));
  this->d.pass(0.05);
  EXPECT_TRUE(this->d.workersEnded());
  // Behind everything the timer's thread posted.
  bool drained = false;
  os::DispatchQueue::main().async([&] { drained = true; });
  EXPECT_TRUE(this->d.runUntil([&] { return drained; }));
  EXPECT_EQ(runs, (std::vector<int>{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
}

REGISTER_TYPED_TEST_SUITE_P(
    ExecutorContract, MainQueueIsNeverInlineAndFirstInFirstOutAcrossSenders,
    EachThreadHasItsOwnRunLoopAndOnlyTheFirstIsMain, WorkerTimerInvalidatedBeforeItIsArmedNeverFires,
    NoWorkerTimerFiresAfterItsInvalidateReturns,
    RepeatingWorkerTimerStopsWhenInvalidatedFromMainAndItsThreadEnds,
    WorkerWhoseFarTimerIsInvalidatedElsewhereEnds, WorkerTimerStoppedByItsOwnBlockEndsItsThread,
    EqualDueTimesFireInArmingOrderOnMain, EqualDueTimesFireInArmingOrderOnAWorker,
    TimersOfOneIntervalFireInTheOrderTheyWereAdded, OneShotReplacedAHundredTimesFiresOnceTheLastOne,
    NestedLoopRunsQueueAndCommonTimersButHoldsDefaultTimersBack, NestedLoopsRestoreTheEnclosingState,
    RepeatingTimerHeldBackFiresOnceThenKeepsToItsGrid, GlobalWorkRunsOffTheMainThread,
    NetworkWorkRunsSeriallyInOrderOnOneThread, MainQueueTimerRunsNoWorkOfAStoppedOrReplacedArming);

}  // namespace support
