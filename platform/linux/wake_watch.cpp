#include "platform/linux/wake_watch.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <system_error>

namespace linuxhost {

namespace {

double seconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// For a time that never comes; only a change of the wall clock ends it.
bool armNever(int fd) {
  itimerspec never{};
  never.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
  return timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never, nullptr) == 0;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

ClockReading readClocks() { return ClockReading{seconds(CLOCK_MONOTONIC), seconds(CLOCK_BOOTTIME)}; }

bool isWake(const ClockReading& before, const ClockReading& after) {
  double suspended = (after.boot - after.monotonic) - (before.boot - before.monotonic);
  return suspended > kMinimumSleepSeconds;
}

bool WakeWatch::start(std::function<void()> onWake) {
  if (isRunning() || !onWake) return false;
  timerFd_ = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC);
  stopFd_ = eventfd(0, EFD_CLOEXEC);
  // Read before arming: a resume between the two is then caught by the first look after it.
  ClockReading last = readClocks();
  if (timerFd_ < 0 || stopFd_ < 0 || !armNever(timerFd_)) {
    closeFd(timerFd_);
    closeFd(stopFd_);
    return false;
  }
  try {
    thread_ = std::thread([this, onWake = std::move(onWake), last] { watch(onWake, last); });
  } catch (const std::system_error&) {
    closeFd(timerFd_);
    closeFd(stopFd_);
    return false;
  }
  return true;
}

void WakeWatch::watch(std::function<void()> onWake, ClockReading last) {
  pthread_setname_np(pthread_self(), kWakeWatchThreadName);
  for (;;) {
    ClockReading now = readClocks();
    if (isWake(last, now)) onWake();
    last = now;
    pollfd fds[2] = {{timerFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0) {
      if (errno != EINTR) return;
    }
    if (fds[1].revents || (fds[0].revents & (POLLERR | POLLNVAL))) return;
    // ECANCELED after a clock change. Armed again before the next look, for the same reason as
    // at the start.
    uint64_t expirations = 0;
    (void)!::read(timerFd_, &expirations, sizeof expirations);
    armNever(timerFd_);
  }
}

void WakeWatch::stop() {
  if (!thread_.joinable()) return;
  uint64_t one = 1;
  (void)!::write(stopFd_, &one, sizeof one);
  thread_.join();
  closeFd(timerFd_);
  closeFd(stopFd_);
}

}  // namespace linuxhost
