// What only the threaded executor shows; the shared contract is in executor_contract_test.cpp.
#include "platform/linux/executor.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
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

TEST(SteadyClock, ReadsTheSystemTimeAndAClockThatNeverGoesBack) {
  linuxhost::SteadyClock clock;
  EXPECT_NEAR(clock.now().secondsSince1970, static_cast<double>(std::time(nullptr)), 2.0);
  double a = clock.monotonic();
  EXPECT_LE(a, clock.monotonic());
}

}  // namespace
