#pragma once
// The machine's waking from sleep, seen without a service. logind's PrepareForSleep(false) on the
// system bus says it too, but needs the bus; the kernel itself cancels a CLOCK_REALTIME timerfd
// armed with TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET whenever the wall clock moves against
// the monotonic one, which every resume does.
//
// Promises:
//  - start() arms one such timer for a time that never comes and blocks a thread of its own on
//    it: nothing polls, and nothing wakes while the clocks stay in step.
//  - Each cancellation compares the clocks with the last reading: `onWake` runs, on the watch's
//    thread, when the machine was suspended more than kMinimumSleepSeconds since (isWake). A
//    wall clock set by hand or by NTP moves no suspended time, so it is no wake.
//  - stop() (and the destructor) ends the thread; `onWake` does not run after it returns.
#include <functional>
#include <thread>

namespace linuxhost {

inline constexpr double kMinimumSleepSeconds = 3;
// The watch's thread, as /proc and debuggers name it.
inline constexpr const char* kWakeWatchThreadName = "quorvel-wake";

// CLOCK_MONOTONIC stands still while the machine is suspended, CLOCK_BOOTTIME does not: the time
// slept is how far the second has gone ahead of the first.
struct ClockReading {
  double monotonic = 0;
  double boot = 0;
};
ClockReading readClocks();
// Suspended more than kMinimumSleepSeconds between the two readings.
bool isWake(const ClockReading& before, const ClockReading& after);

class WakeWatch {
 public:
  WakeWatch() = default;
  ~WakeWatch() { stop(); }
  WakeWatch(const WakeWatch&) = delete;
  WakeWatch& operator=(const WakeWatch&) = delete;

  // False when it already runs, `onWake` is empty, or the timer or the thread cannot be made.
  bool start(std::function<void()> onWake);
  void stop();
  bool isRunning() const { return thread_.joinable(); }

 private:
  void watch(std::function<void()> onWake, ClockReading last);
  int timerFd_ = -1;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace linuxhost
