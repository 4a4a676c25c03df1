/*
 * A helper thread sleeps on a condition variable for the grace period, then opens and closes the
 * FIFOs' other ends in a loop until told to stop. The mutex guards stopped_, while fired_ is
 * atomic so that the test can read it without the lock. returnsWithoutWaiting puts one call under
 * such a watch and reads the flag afterwards.
 */
#include "tests/support/fifo_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace support {

FifoWatch::FifoWatch(std::vector<std::string> fifos, double seconds) : fifos_(std::move(fifos)) {
  ::signal(SIGPIPE, SIG_IGN);
  thread_ = std::thread([this, seconds] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stop_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopped_; })) return;
    fired_ = true;
    while (!stopped_) {
      // Both ends at once, for a moment: an open on either side goes on, a writer's bytes are
      // taken, and once closed again a reader sees the end.
      std::vector<int> open;
      for (const std::string& fifo : fifos_) {
        // O_RDWR needs no partner at the other end, and O_NONBLOCK lets the read below return once
        // the FIFO is empty.
        int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) open.push_back(fd);
      }
      for (int round = 0; round < 2 && !stopped_; ++round) {
        char sink[4096];
        for (int fd : open)
          while (::read(fd, sink, sizeof sink) > 0) {
          }
        // Waiting releases the mutex, so the destructor can set stopped_; two rounds keep the ends
        // open for about 40 ms.
        stop_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopped_; });
      }
      for (int fd : open) ::close(fd);
      stop_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopped_; });
    }
  });
}

FifoWatch::~FifoWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  stop_.notify_all();
  thread_.join();
}

bool returnsWithoutWaiting(const std::vector<std::string>& fifos, const std::function<void()>& call) {
  FifoWatch watch(fifos);
  call();
  return !watch.fired();
}

const std::vector<NoRegularFile>& noRegularFiles() {
  static const std::vector<NoRegularFile> kinds = {
      {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
       std::filesystem::file_type::fifo},
      {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; },
       std::filesystem::file_type::directory},
      {"a link to a device", [](const std::string& p) { return ::symlink("/dev/null", p.c_str()) == 0; },
       std::filesystem::file_type::character},
  };
  return kinds;
}

}  // namespace support
