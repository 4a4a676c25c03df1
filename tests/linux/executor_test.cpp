// What only the threaded executor shows; the shared contract is in executor_contract_test.cpp.
#include "platform/linux/executor.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/os/runloop.h"
#include "tests/linux/executor_host.h"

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
