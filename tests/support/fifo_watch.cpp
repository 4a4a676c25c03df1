#include "tests/support/fifo_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace support {

FifoWatch::FifoWatch(std::vector<std::string> fifos, double seconds) : fifos_(std::move(fifos)) {
  thread_ = std::thread([this, seconds] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (stop_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopped_; })) return;
    fired_ = true;
    while (!stopped_) {
      // Both ends at once: a reader's open and a writer's open go on, and a read ends.
      for (const std::string& fifo : fifos_) {
        int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
      stop_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopped_; });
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

}  // namespace support
