#include "platform/linux/executor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/runloop.h"
#include "tests/linux/executor_host.h"

namespace {

using linuxhost::monotonicSeconds;
using os::MainLoopState;
using os::RunLoopMode;
using os::Timer;

// Every wait is bounded by this; the cases themselves take tens of milliseconds.
constexpr double kPatience = 5.0;

class ExecutorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<linuxtest::ExecutorHost>();
    os::Host::install(host_.get());
  }
  void TearDown() override {
    EXPECT_TRUE(exec().waitForWorkers(kPatience)) << exec().liveWorkers() << " worker(s) left";
    host_.reset();
    os::Host::install(nullptr);
  }

  linuxhost::ThreadExecutor& exec() { return host_->threads(); }

  // Runs the main loop (default state) until `pred` holds or patience runs out.
  bool spinMainUntil(const std::function<bool()>& pred) {
    double deadline = monotonicSeconds() + kPatience;
    exec().runNested(MainLoopState::Default, [&] { return pred() || monotonicSeconds() > deadline; });
    return pred();
  }

  // For conditions other threads make true.
  static bool waitUntil(const std::function<bool()>& pred) {
    double deadline = monotonicSeconds() + kPatience;
    while (!pred()) {
      if (monotonicSeconds() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  std::unique_ptr<linuxtest::ExecutorHost> host_;
};

TEST_F(ExecutorTest, MainQueueIsNeverInlineAndFirstInFirstOutAcrossSenders) {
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
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kEach; ++i) {
        std::lock_guard<std::mutex> lock(postOrder);
        int ticket = nextTicket++;
        os::DispatchQueue::main().async([&, s, i, ticket] {
          EXPECT_TRUE(firstRan);
          runs.push_back({s, i, ticket});
          if (runs.size() == kSenders * kEach) exec().stopMain();
        });
      }
    });
  }
  bool timedOut = false;
  auto watchdog = Timer::make(kPatience, false, [&](Timer&) {
    timedOut = true;
    exec().stopMain();
  });
  os::RunLoop::main().add(watchdog, RunLoopMode::Common);
  os::RunLoop::main().run();
  watchdog->invalidate();
  for (auto& t : senders) t.join();

  ASSERT_FALSE(timedOut);
  ASSERT_EQ(runs.size(), size_t{kSenders * kEach});
  std::vector<int> lastIndex(kSenders, -1);
  for (size_t k = 0; k < runs.size(); ++k) {
    EXPECT_EQ(runs[k].ticket, static_cast<int>(k));
    EXPECT_EQ(runs[k].index, lastIndex[runs[k].sender] + 1);
    lastIndex[runs[k].sender] = runs[k].index;
  }
}

TEST_F(ExecutorTest, StopFromAnotherThreadEndsRunAndAppliesToOneRunOnly) {
  std::thread([&] { exec().stopMain(); }).join();
  os::RunLoop::main().run();  // returns: the stop came first

  bool ran = false;
  os::DispatchQueue::main().async([&] { ran = true; });
  std::thread([&] { os::DispatchQueue::main().async([&] { exec().stopMain(); }); }).join();
  os::RunLoop::main().run();
  EXPECT_TRUE(ran);
}

TEST_F(ExecutorTest, EachThreadHasItsOwnRunLoopAndOnlyTheFirstIsMain) {
  EXPECT_TRUE(os::Thread::isMainThread());
  EXPECT_TRUE(os::RunLoop::current().isMain());
  EXPECT_EQ(&os::RunLoop::current(), &os::RunLoop::main());

  std::promise<std::vector<bool>> seen;
  os::Thread::detachNewThread([&] {
    os::RunLoop& a = os::RunLoop::current();
    seen.set_value(
        {os::Thread::isMainThread(), a.isMain(), &a == &os::RunLoop::current(), &a == &os::RunLoop::main()});
  });
  EXPECT_EQ(seen.get_future().get(), (std::vector<bool>{false, false, true, false}));
}

TEST_F(ExecutorTest, WorkerTimerInvalidatedBeforeItIsArmedNeverFires) {
  std::atomic<int> fired{0};
  auto timer = Timer::make(0, false, [&](Timer&) { ++fired; });
  std::promise<void> invalidated;
  std::shared_future<void> go = invalidated.get_future().share();
  os::Thread::detachNewThread([timer, go] {
    go.wait();
    os::RunLoop& loop = os::RunLoop::current();
    loop.add(timer, RunLoopMode::Common);
    loop.run();
  });
  timer->invalidate();
  invalidated.set_value();

  EXPECT_TRUE(exec().waitForWorkers(kPatience));
  EXPECT_EQ(fired.load(), 0);
}

TEST_F(ExecutorTest, NoWorkerTimerFiresAfterItsInvalidateReturns) {
  // Stopped at once, racing the worker's arming and, for the short ones, the firing itself.
  constexpr int kTimers = 50;
  std::atomic<bool> stopped[kTimers] = {};
  std::atomic<int> late{0};
  for (int i = 0; i < kTimers; ++i) {
    auto t = os::scheduledTimerOnNewThread(0.001 * (i % 5), i % 2 == 0, [&, i](Timer&) {
      if (stopped[i].load()) ++late;
    });
    t->invalidate();
    stopped[i] = true;
  }
  EXPECT_TRUE(exec().waitForWorkers(kPatience));
  EXPECT_EQ(late.load(), 0);
}

TEST_F(ExecutorTest, RepeatingWorkerTimerStopsWhenInvalidatedFromMainAndItsThreadEnds) {
  std::atomic<int> ticks{0};
  std::atomic<bool> stopped{false};
  std::atomic<int> late{0};
  auto timer = os::scheduledTimerOnNewThread(0.005, true, [&](Timer&) {
    if (stopped.load()) ++late;
    ++ticks;
  });
  ASSERT_TRUE(waitUntil([&] { return ticks.load() >= 3; }));
  EXPECT_EQ(exec().liveWorkers(), 1u);

  timer->invalidate();
  stopped = true;
  EXPECT_TRUE(exec().waitForWorkers(kPatience));
  EXPECT_EQ(late.load(), 0);
}

TEST_F(ExecutorTest, WorkerWhoseFarTimerIsInvalidatedElsewhereEnds) {
  auto timer = Timer::make(3600, true, [](Timer&) { ADD_FAILURE() << "fired"; });
  std::promise<void> armed;
  os::Thread::detachNewThread([timer, &armed] {
    os::RunLoop& loop = os::RunLoop::current();
    loop.add(timer, RunLoopMode::Default);
    armed.set_value();
    loop.run();
  });
  armed.get_future().wait();
  EXPECT_EQ(exec().liveWorkers(), 1u);
  // Lets the worker settle into its wait, which nothing but its own wake-up ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  timer->invalidate();
  EXPECT_TRUE(exec().waitForWorkers(kPatience));
}

TEST_F(ExecutorTest, WorkerTimerStoppedByItsOwnBlockEndsItsThread) {
  std::atomic<int> ticks{0};
  os::scheduledTimerOnNewThread(0.002, true, [&](Timer& t) {
    if (++ticks == 3) t.invalidate();
  });
  EXPECT_TRUE(exec().waitForWorkers(kPatience));
  EXPECT_EQ(ticks.load(), 3);
}

// Due offsets (ms after a common base) in arming order; modes alternate on the main loop.
struct Arming {
  int offsetMs;
  const char* name;
};
const std::vector<Arming> kArmings = {{10, "c1"}, {0, "a1"}, {10, "c2"}, {0, "a2"},
                                      {5, "b"},   {0, "a3"}, {10, "c3"}};
const std::vector<std::string> kFiringOrder = {"a1", "a2", "a3", "b", "c1", "c2", "c3"};

TEST_F(ExecutorTest, EqualDueTimesFireInArmingOrderOnMain) {
  std::vector<std::string> order;
  double base = monotonicSeconds() + 0.02;
  for (size_t i = 0; i < kArmings.size(); ++i) {
    std::string name = kArmings[i].name;
    exec().mainLoop().addAt(Timer::make(0, false, [&, name](Timer&) { order.push_back(name); }),
                            i % 2 ? RunLoopMode::Common : RunLoopMode::Default,
                            base + kArmings[i].offsetMs / 1000.0);
  }
  ASSERT_TRUE(spinMainUntil([&] { return order.size() == kArmings.size(); }));
  EXPECT_EQ(order, kFiringOrder);
}

TEST_F(ExecutorTest, EqualDueTimesFireInArmingOrderOnAWorker) {
  std::mutex m;
  std::vector<std::string> order;
  os::Thread::detachNewThread([&] {
    auto& loop = static_cast<linuxhost::ThreadRunLoop&>(os::RunLoop::current());
    double base = monotonicSeconds() + 0.02;
    for (const Arming& a : kArmings) {
      std::string name = a.name;
      loop.addAt(Timer::make(0, false,
                             [&, name](Timer&) {
                               std::lock_guard<std::mutex> lock(m);
                               order.push_back(name);
                             }),
                 RunLoopMode::Common, base + a.offsetMs / 1000.0);
    }
    loop.run();
  });
  ASSERT_TRUE(exec().waitForWorkers(kPatience));
  EXPECT_EQ(order, kFiringOrder);
}

TEST_F(ExecutorTest, TimersOfOneIntervalFireInTheOrderTheyWereAdded) {
  std::vector<int> order;
  for (int i = 0; i < 20; ++i) Timer::scheduled(0.01, false, [&, i](Timer&) { order.push_back(i); });
  ASSERT_TRUE(spinMainUntil([&] { return order.size() == 20; }));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(ExecutorTest, OneShotReplacedAHundredTimesFiresOnceTheLastOne) {
  std::mutex m;
  std::vector<int> fired;
  os::TimerRef timer;
  for (int i = 0; i < 100; ++i) {
    if (timer) timer->invalidate();
    timer = os::scheduledTimerOnNewThread(
        0.2, false,
        [&, i](Timer&) {
          std::lock_guard<std::mutex> lock(m);
          fired.push_back(i);
        },
        "break");
  }
  EXPECT_TRUE(exec().waitForWorkers(kPatience));
  EXPECT_EQ(fired, std::vector<int>{99});
}

class NestedStateTest : public ExecutorTest, public ::testing::WithParamInterface<MainLoopState> {};

TEST_P(NestedStateTest, NestedLoopRunsQueueAndCommonTimersButHoldsDefaultTimersBack) {
  const MainLoopState state = GetParam();
  std::vector<std::string> events;  // main only
  auto has = [&](const std::string& e) { return std::count(events.begin(), events.end(), e) > 0; };

  os::performAfterDelay(0.01, [&] { events.push_back("delay"); });
  Timer::scheduled(0.01, false, [&](Timer&) { events.push_back("default"); });
  // Workers ignore the main loop's state: a default-mode worker timer still fires.
  os::Thread::detachNewThread([&] {
    Timer::scheduled(0.01, false,
                     [&](Timer&) { os::DispatchQueue::main().async([&] { events.push_back("worker"); }); });
    os::RunLoop::current().run();
  });
  std::thread([&] { os::DispatchQueue::main().async([&] { events.push_back("queue"); }); }).join();
  // Due well after the delay, so the delay has fallen due inside the nested loop.
  os::RunLoop::main().add(Timer::make(0.05, false, [&](Timer&) { events.push_back("common"); }),
                          RunLoopMode::Common);
  MainLoopState inside = MainLoopState::Default;
  os::DispatchQueue::main().async([&] { inside = exec().mainLoopState(); });

  double deadline = monotonicSeconds() + kPatience;
  exec().runNested(state, [&] {
    return (has("common") && has("worker") && has("queue")) || monotonicSeconds() > deadline;
  });
  EXPECT_TRUE(has("common") && has("worker") && has("queue"));
  EXPECT_EQ(inside, state);
  EXPECT_FALSE(has("delay"));
  EXPECT_FALSE(has("default"));
  EXPECT_EQ(exec().mainLoopState(), MainLoopState::Default);

  ASSERT_TRUE(spinMainUntil([&] { return has("delay") && has("default"); }));
  EXPECT_EQ(std::count(events.begin(), events.end(), "delay"), 1);
}

INSTANTIATE_TEST_SUITE_P(States, NestedStateTest,
                         ::testing::Values(MainLoopState::Modal, MainLoopState::Tracking));

TEST_F(ExecutorTest, NestedLoopsRestoreTheEnclosingState) {
  std::vector<MainLoopState> seen;
  bool innerDone = false;
  os::DispatchQueue::main().async([&] {
    seen.push_back(exec().mainLoopState());
    os::DispatchQueue::main().async([&] {
      seen.push_back(exec().mainLoopState());
      innerDone = true;
    });
    exec().runNested(MainLoopState::Tracking, [&] { return innerDone; });
    seen.push_back(exec().mainLoopState());
  });
  exec().runNested(MainLoopState::Modal, [&] { return seen.size() == 3; });
  EXPECT_EQ(seen, (std::vector<MainLoopState>{MainLoopState::Modal, MainLoopState::Tracking,
                                              MainLoopState::Modal}));
  EXPECT_EQ(exec().mainLoopState(), MainLoopState::Default);
}

TEST_F(ExecutorTest, RepeatingTimerHeldBackFiresOnceThenKeepsToItsGrid) {
  constexpr double kInterval = 0.01;
  int ticks = 0;
  auto timer = Timer::scheduled(kInterval, true, [&](Timer&) { ++ticks; });

  bool modalOver = false;
  os::RunLoop::main().add(Timer::make(0.15, false, [&](Timer&) { modalOver = true; }), RunLoopMode::Common);
  exec().runNested(MainLoopState::Modal, [&] { return modalOver; });
  EXPECT_EQ(ticks, 0);

  // About fifteen grid points went by; a burst would fire them all now.
  bool windowOver = false;
  double start = monotonicSeconds();
  os::RunLoop::main().add(Timer::make(0.03, false, [&](Timer&) { windowOver = true; }), RunLoopMode::Common);
  ASSERT_TRUE(spinMainUntil([&] { return windowOver; }));
  double window = monotonicSeconds() - start;
  timer->invalidate();
  EXPECT_GE(ticks, 1);
  EXPECT_LE(ticks, 2 + static_cast<int>(window / kInterval));
}

TEST_F(ExecutorTest, GlobalWorkRunsOffTheMainThread) {
  constexpr int kItems = 20;
  std::atomic<int> ran{0};
  std::atomic<int> onMain{0};
  for (int i = 0; i < kItems; ++i) {
    os::DispatchQueue::global().async([&] {
      if (os::Thread::isMainThread()) ++onMain;
      ++ran;
    });
  }
  ASSERT_TRUE(waitUntil([&] { return ran.load() == kItems; }));
  EXPECT_EQ(onMain.load(), 0);
}

TEST_F(ExecutorTest, NetworkWorkRunsSeriallyInOrderOnOneThread) {
  constexpr int kItems = 100;
  std::mutex m;
  std::vector<int> order;
  std::set<std::thread::id> threads;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  for (int i = 0; i < kItems; ++i) {
    os::DispatchQueue::network().async([&, i] {
      if (inside.fetch_add(1) != 0) ++overlaps;
      {
        std::lock_guard<std::mutex> lock(m);
        order.push_back(i);
        threads.insert(std::this_thread::get_id());
      }
      inside.fetch_sub(1);
    });
  }
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard<std::mutex> lock(m);
    return order.size() == kItems;
  }));
  for (int i = 0; i < kItems; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(SteadyClock, ReadsTheSystemTimeAndAClockThatNeverGoesBack) {
  linuxhost::SteadyClock clock;
  EXPECT_NEAR(clock.now().secondsSince1970, static_cast<double>(std::time(nullptr)), 2.0);
  double a = clock.monotonic();
  EXPECT_LE(a, clock.monotonic());
}

}  // namespace
