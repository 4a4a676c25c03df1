#pragma once
// For a test of the whole program with a FIFO where it keeps a file: should the program wait on
// the FIFO, the test does not hang. After `seconds` the watch opens the FIFO's other end (and
// closes it again) until it is stopped, so whatever waits on it goes on; fired() then tells the
// test that something waited.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace support {

class FifoWatch {
 public:
  explicit FifoWatch(std::vector<std::string> fifos, double seconds = 10);
  ~FifoWatch();
  FifoWatch(const FifoWatch&) = delete;
  FifoWatch& operator=(const FifoWatch&) = delete;

  bool fired() const { return fired_.load(); }

 private:
  std::vector<std::string> fifos_;
  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopped_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

}  // namespace support
