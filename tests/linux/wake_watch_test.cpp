// Waking from sleep: what counts as a wake, and the watch's own thread on a real timerfd. A resume
// itself cannot be made here (it needs a suspend, or setting the machine's wall clock).
#include "platform/linux/wake_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/linux_host.h"
#include "tests/linux/linux_test_env.h"

namespace linuxhost {
namespace {

TEST(WakeWatch, AWakeIsTimeSpentSuspendedBeyondTheMinimum) {
  struct Case {
    const char* what;
    ClockReading after;  // from {monotonic 1000, boot 1000}
    bool wake;
  };
  const Case cases[] = {
      {"awake, time passing", {4600, 4600}, false},
      {"an hour asleep", {1010, 4610}, true},
      {"asleep a moment", {1000, 1000 + kMinimumSleepSeconds}, false},
      {"asleep a little more", {1000, 1000.5 + kMinimumSleepSeconds}, true},
      {"asleep before a long awake stretch", {90000, 93600}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(isWake({1000, 1000}, c.after), c.wake) << c.what;
}

// The watch thread's voluntary context switches so far (each one a wake-up), found by its name.
std::optional<long> watchThreadSwitches() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name != kWakeWatchThreadName) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return std::nullopt;
}

// The same, once the thread has named itself (it has then rested or is about to).
std::optional<long> awaitWatchThread() {
  std::optional<long> switches;
  for (int i = 0; i < 500 && !switches; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    switches = watchThreadSwitches();
  }
  return switches;
}

TEST(WakeWatch, RunsOnARealTimerUntilStoppedAndReportsNoWakeWhileAwake) {
  std::atomic<int> wakes{0};
  WakeWatch watch;
  EXPECT_FALSE(watch.start(nullptr));
  ASSERT_TRUE(watch.start([&] { ++wakes; })) << "timerfd with TFD_TIMER_CANCEL_ON_SET";
  EXPECT_TRUE(watch.isRunning());
  EXPECT_FALSE(watch.start([&] { ++wakes; })) << "one thread per watch";

  // Once it rests, it stays asleep: no polling, no periodic wake-ups.
  ASSERT_TRUE(awaitWatchThread()) << "no thread named " << kWakeWatchThreadName;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // it has gone to rest by now
  std::optional<long> rested = watchThreadSwitches();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(watchThreadSwitches(), rested);

  auto begin = std::chrono::steady_clock::now();
  watch.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500))
      << "stop ends its wait at once";
  EXPECT_FALSE(watch.isRunning());
  EXPECT_EQ(wakes.load(), 0);
  ASSERT_TRUE(watch.start([&] { ++wakes; })) << "a stopped watch starts again";
}

TEST(WakeWatch, TheLinuxHostWatchesForItsLifetime) {
  testing::TempEnv env;
  {
    LinuxHost host("");
    EXPECT_TRUE(awaitWatchThread()) << "its wake-ups post kDidWake on the workspace centre";
  }
  EXPECT_FALSE(watchThreadSwitches());
}

}  // namespace
}  // namespace linuxhost
