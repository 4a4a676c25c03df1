// What only the threaded executor shows; the shared contract is in executor_contract_test.cpp.
#include "platform/linux/executor.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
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

TEST(SteadyClock, ReadsTheSystemTimeAndAClockThatNeverGoesBack) {
  linuxhost::SteadyClock clock;
  EXPECT_NEAR(clock.now().secondsSince1970, static_cast<double>(std::time(nullptr)), 2.0);
  double a = clock.monotonic();
  EXPECT_LE(a, clock.monotonic());
}

}  // namespace
