#pragma once
// For tests with a FIFO where a file is kept: should the code under test wait on the FIFO, the
// test does not hang. After `seconds` the watch keeps opening the FIFOs' other ends (and closing
// them again) until it is destroyed, so that whatever waits to open, read or write goes on;
// fired() then tells the test that something waited. SIGPIPE is ignored from then on, so that a
// write into a FIFO left without a reader fails instead of ending the test program.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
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

// Runs `call` here under a watch of `fifos`; true when it came back without waiting on them.
bool returnsWithoutWaiting(const std::vector<std::string>& fifos, const std::function<void()>& call);

// What may stand where a file is kept and is no regular file: a FIFO (with no other end), a
// folder, a link to a device. `make` puts one at a path; `type` is what stands there (links
// followed).
struct NoRegularFile {
  const char* name;
  std::function<bool(const std::string&)> make;
  std::filesystem::file_type type;
};
const std::vector<NoRegularFile>& noRegularFiles();

}  // namespace support
