// What only the threaded executor shows; the shared contract is in executor_contract_test.cpp.
#include "platform/linux/executor.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/runloop.h"
#include "tests/linux/executor_host.h"
#include "tests/linux/linux_test_env.h"

namespace {

class ExecutorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<linuxtest::ExecutorHost>();
    os::Host::install(host_.get());
  }
  void TearDown() override {
    host_.reset();
    os::Host::install(nullptr);
  }

  linuxhost::ThreadExecutor& exec() { return host_->threads(); }

  std::unique_ptr<linuxtest::ExecutorHost> host_;
};

TEST_F(ExecutorTest, StopFromAnotherThreadEndsRunAndAppliesToOneRunOnly) {
  std::thread([&] { exec().stopMain(); }).join();
  os::RunLoop::main().run();  // returns: the stop came first

  bool ran = false;
  os::DispatchQueue::main().async([&] { ran = true; });
  std::thread([&] { os::DispatchQueue::main().async([&] { exec().stopMain(); }); }).join();
  os::RunLoop::main().run();
  EXPECT_TRUE(ran);
}

// The times a thread of this process gave up the processor by itself.
long voluntarySwitches(long tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

TEST_F(ExecutorTest, AWorkerRestsUntilItsTimerAndEndsAsSoonAsItIsStoppedElsewhere) {
  std::atomic<long> tid{0};
  auto timer = os::Timer::make(3600, true, [](os::Timer&) {});
  os::Thread::detachNewThread([&tid, timer] {
    os::RunLoop::current().add(timer, os::RunLoopMode::Common);
    tid = static_cast<long>(syscall(SYS_gettid));
    os::RunLoop::current().run();
  });
  while (tid == 0) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into its rest

  // Nothing is due for an hour: the thread does not wake at all meanwhile.
  const long before = voluntarySwitches(tid);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(voluntarySwitches(tid), before);

  timer->invalidate();
  EXPECT_TRUE(exec().waitForWorkers(0.5)) << "the worker did not see its timer stopped";
}

TEST_F(ExecutorTest, GoingAwayEndsTheWorkersWhoseTimersNothingStopped) {
  auto timer = os::scheduledTimerOnNewThread(3600, true, [](os::Timer&) {});
  while (exec().liveWorkers() == 0) std::this_thread::yield();
  testing::internal::CaptureStderr();
  const auto start = std::chrono::steady_clock::now();
  host_.reset();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_LT(took, 1.0);  // it used to give them two seconds and leave them running
  os::Host::install(nullptr);
}

// The program's executor: the timers of scheduledTimerOnNewThread are served by the main loop.
class MainLoopTimersTest : public ExecutorTest {
 protected:
  void SetUp() override {
    host_ = std::make_unique<linuxtest::ExecutorHost>(linuxhost::TimerThreads::MainLoop);
    os::Host::install(host_.get());
  }
  // Runs the main loop, nested in `state`, until `done` or `seconds` are up.
  bool runUntil(const std::function<bool()>& done, os::MainLoopState state = os::MainLoopState::Default,
                double seconds = 5) {
    const double deadline = linuxhost::monotonicSeconds() + seconds;
    auto poll = os::Timer::make(0.001, true, [](os::Timer&) {});
    os::RunLoop::main().add(poll, os::RunLoopMode::Common);
    exec().runNested(state, [&] { return done() || linuxhost::monotonicSeconds() > deadline; });
    poll->invalidate();
    return done();
  }
};

// Voluntary switches of every thread of this process, by thread.
std::map<long, long> switchesByThread() {
  std::map<long, long> counts;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    const long tid = std::stol(task.path().filename().string());
    counts[tid] = voluntarySwitches(tid);
  }
  return counts;
}

TEST_F(MainLoopTimersTest, TicksRunOnTheMainThreadInEveryModeAndStartNoThread) {
  for (os::MainLoopState state :
       {os::MainLoopState::Default, os::MainLoopState::Modal, os::MainLoopState::Tracking}) {
    SCOPED_TRACE(static_cast<int>(state));
    int ticks = 0;
    int offMain = 0;
    auto timer = os::scheduledTimerOnNewThread(0.005, true, [&](os::Timer&) {
      if (!os::Thread::isMainThread()) ++offMain;
      ++ticks;
    });
    EXPECT_EQ(exec().liveWorkers(), 0u);
    EXPECT_TRUE(runUntil([&] { return ticks >= 3; }, state));
    timer->invalidate();
    const int stoppedAt = ticks;
    runUntil([] { return false; }, state, 0.05);  // its next due times go by
    EXPECT_EQ(ticks, stoppedAt);
    EXPECT_EQ(offMain, 0);
  }
}

TEST_F(MainLoopTimersTest, ATimerStoppedFromAnotherThreadBeforeTheLoopRunsNeverFires) {
  std::atomic<int> fired{0};
  os::TimerRef last;
  // The break timer's way: replaced a hundred times, from a thread of its own each time.
  for (int i = 0; i < 100; ++i) {
    std::thread([&, i] {
      if (last) last->invalidate();
      last = os::scheduledTimerOnNewThread(0.01, false, [&, i](os::Timer&) { fired += i == 99 ? 1 : 1000; });
    }).join();
  }
  EXPECT_TRUE(runUntil([&] { return fired.load() != 0; }));
  runUntil([] { return false; }, os::MainLoopState::Default, 0.05);
  EXPECT_EQ(fired.load(), 1);
  EXPECT_EQ(exec().liveWorkers(), 0u);
}

TEST_F(MainLoopTimersTest, ATickThatPostsToTheMainQueueWakesOneThreadOnce) {
  constexpr int kTicks = 20;
  int handled = 0;
  auto tick = os::scheduledTimerOnNewThread(0.02, true, [&](os::Timer&) {
    os::DispatchQueue::main().async([&] {
      if (++handled == kTicks) exec().stopMain();
    });
  });
  const std::map<long, long> before = switchesByThread();
  os::RunLoop::main().run();
  const std::map<long, long> after = switchesByThread();
  tick->invalidate();
  long woken = 0;
  for (const auto& [tid, count] : after) {
    auto was = before.find(tid);
    woken += count - (was == before.end() ? 0 : was->second);
  }
  EXPECT_EQ(handled, kTicks);
  // A rest of the main loop each tick, and a little for a wait that ended a moment early; a tick
  // handed over from a thread of its own would wake two threads every time.
  EXPECT_LE(woken, kTicks + kTicks / 4);
}

TEST_F(MainLoopTimersTest, StoppedTimersDoNotWakeTheLoopAtTheirDueTimes) {
  // Ten count-downs stopped early, due over the next fifth of a second.
  for (int i = 1; i <= 10; ++i)
    os::scheduledTimerOnNewThread(0.02 * i, false, [](os::Timer&) {
      ADD_FAILURE() << "fired";
    })->invalidate();
  const long tid = static_cast<long>(syscall(SYS_gettid));
  const long before = voluntarySwitches(tid);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    exec().stopMain();
  });
  os::RunLoop::main().run();
  stopper.join();
  // One rest, ended by the stop, and a little for a wait that ended a moment early.
  EXPECT_LE(voluntarySwitches(tid) - before, 3);
}

// The queues' threads with an idle span short enough to watch them end.
class IdleQueuesTest : public ExecutorTest {
 protected:
  void start(double idleSeconds) {
    host_ = std::make_unique<linuxtest::ExecutorHost>(linuxhost::TimerThreads::Own, idleSeconds);
    os::Host::install(host_.get());
  }
  void SetUp() override {}
};

struct QueueCase {
  os::DispatchQueue::Kind kind;
  const char* threadName;
  int threads;
};
const QueueCase kQueues[] = {{os::DispatchQueue::Kind::Global, linuxhost::kGlobalThreadName, 4},
                             {os::DispatchQueue::Kind::Network, linuxhost::kNetworkThreadName, 1}};

// Items that wait until let go, counting how many run at once.
class Gate {
 public:
  std::function<void()> item() {
    return [this] {
      std::unique_lock<std::mutex> lock(mutex_);
      widest_ = std::max(widest_, ++inside_);
      ++started_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
      --inside_;
      ++finished_;
      changed_.notify_all();
    };
  }
  bool awaitStarted(int n) {
    return await([&] { return started_ >= n; });
  }
  bool awaitFinished(int n) {
    return await([&] { return finished_ >= n; });
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  int started() {
    std::lock_guard<std::mutex> lock(mutex_);
    return started_;
  }
  int widest() {
    std::lock_guard<std::mutex> lock(mutex_);
    return widest_;
  }

 private:
  template <typename Done>
  bool await(Done done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), done);
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  int inside_ = 0, widest_ = 0, started_ = 0, finished_ = 0;
};

// The name of the thread that runs this.
std::string ownThreadName() {
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST_F(IdleQueuesTest, AQueuesThreadsEndOnceIdleAndAreMadeAgainForWork) {
  start(0.2);
  for (const QueueCase& q : kQueues) {
    SCOPED_TRACE(q.threadName);
    // Two more items than threads: the queue grows to its width and no further.
    Gate gate;
    for (int i = 0; i < q.threads + 2; ++i) exec().async(q.kind, gate.item());
    ASSERT_TRUE(gate.awaitStarted(q.threads));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(gate.started(), q.threads);
    EXPECT_EQ(linuxhost::testing::threadsNamed(q.threadName), q.threads);
    gate.open();
    ASSERT_TRUE(gate.awaitFinished(q.threads + 2));
    EXPECT_EQ(gate.widest(), q.threads);

    EXPECT_TRUE(linuxhost::testing::eventually(
        [&] { return linuxhost::testing::threadsNamed(q.threadName) == 0; }, 5))
        << "the idle threads did not end";

    // Work after the end is served, by one thread made for it.
    std::promise<std::pair<std::string, int>> ranOn;  // its thread's name, and how many bear it
    exec().async(q.kind, [&] {
      ranOn.set_value({ownThreadName(), linuxhost::testing::threadsNamed(q.threadName)});
    });
    auto answer = ranOn.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(answer.get(), std::make_pair(std::string(q.threadName), 1));
    EXPECT_TRUE(linuxhost::testing::eventually(
        [&] { return linuxhost::testing::threadsNamed(q.threadName) == 0; }, 5));
  }
}

TEST_F(IdleQueuesTest, AFreeThreadRestsWithoutWakingUntilItEnds) {
  start(4);  // well past the second watched below, on a busy machine too
  std::promise<long> tid;
  os::DispatchQueue::global().async([&] { tid.set_value(static_cast<long>(syscall(SYS_gettid))); });
  const long thread = tid.get_future().get();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // into its rest
  const long before = voluntarySwitches(thread);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(voluntarySwitches(thread), before);
  EXPECT_TRUE(linuxhost::testing::eventually(
      [] { return linuxhost::testing::threadsNamed(linuxhost::kGlobalThreadName) == 0; }, 5));
}

// Work that comes while the network queue's thread is ending runs, in order and one item at a
// time, on the thread made after it.
TEST_F(IdleQueuesTest, TheNetworkQueueStaysSerialAcrossItsThreadsEnds) {
  constexpr double kIdle = 0.02;
  start(kIdle);
  constexpr int kBursts = 40;
  std::mutex m;
  std::vector<int> order;
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  int next = 0;
  for (int burst = 0; burst < kBursts; ++burst) {
    // Gaps from half the idle span to one and a half: some posts land on a thread's last moment.
    std::this_thread::sleep_for(
        std::chrono::duration<double>(kIdle * (0.5 + static_cast<double>(burst) / kBursts)));
    for (int i = 0; i < 3; ++i, ++next) {
      os::DispatchQueue::network().async([&, n = next] {
        if (inside.fetch_add(1) != 0) ++overlaps;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        {
          std::lock_guard<std::mutex> lock(m);
          order.push_back(n);
        }
        inside.fetch_sub(1);
      });
    }
  }
  ASSERT_TRUE(linuxhost::testing::eventually(
      [&] {
        std::lock_guard<std::mutex> lock(m);
        return order.size() == static_cast<size_t>(next);
      },
      5));
  std::vector<int> expected(static_cast<size_t>(next));
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(overlaps.load(), 0);
}

TEST(SteadyClock, ReadsTheSystemTimeAndAClockThatNeverGoesBack) {
  linuxhost::SteadyClock clock;
  EXPECT_NEAR(clock.now().secondsSince1970, static_cast<double>(std::time(nullptr)), 2.0);
  double a = clock.monotonic();
  EXPECT_LE(a, clock.monotonic());
}

// The boot-time clock runs with the monotonic one and holds the time suspended besides, so it
// never reads less; the boot's id is the kernel's, the same at every read.
TEST(SteadyClock, TheBootTimeClockAndTheBootsId) {
  linuxhost::SteadyClock clock;
  const double monotonic = clock.monotonic();
  const double boot = clock.sinceBoot();
  EXPECT_GE(boot + 0.001, monotonic);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Read inside the monotonic span, so a busy machine's delay between the reads cannot widen it.
  const double bootSpan = clock.sinceBoot() - boot;
  const double monotonicSpan = clock.monotonic() - monotonic;
  EXPECT_GE(bootSpan, 0.02);
  EXPECT_LE(bootSpan, monotonicSpan + 0.001);

  std::ifstream file("/proc/sys/kernel/random/boot_id");
  std::string kernels;
  ASSERT_TRUE(std::getline(file, kernels)) << "the kernel tells no boot id";
  EXPECT_EQ(clock.bootId(), kernels);
  EXPECT_EQ(clock.bootId().size(), 36u);
  EXPECT_EQ(clock.bootId(), linuxhost::SteadyClock().bootId());
}

}  // namespace
