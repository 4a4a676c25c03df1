// The instance socket's requests from any bytes, over the real socket and its serving thread: a
// connection that sends "front\n" and nothing more is answered "ok\n", any other is closed
// unanswered; and however many are answered before what they post runs, one request's work waits.
// Input: the bytes one connection sends (sent twice over, by two connections).
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/local_socket.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

struct Served {
  Served() {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-requests-" + std::to_string(getpid()) + ".sock";
    fuzz::require(requests.listen(
                      path, {linuxhost::kFrontRequest}, [this](const std::string&) { ++raises; },
                      [this](std::function<void()> work) {
                        std::lock_guard<std::mutex> lock(mutex);
                        posted.push_back(std::move(work));
                      }),
                  "the socket listens");
  }
  // Runs what was posted, as the main queue would.
  void turn() {
    std::vector<std::function<void()>> works;
    {
      std::lock_guard<std::mutex> lock(mutex);
      works.swap(posted);
    }
    for (auto& w : works) w();
  }
  std::string path;
  std::atomic<int> raises{0};
  std::mutex mutex;
  std::vector<std::function<void()>> posted;
  linuxhost::LocalRequests requests;
};

// What the socket answers `bytes`.
std::string ask(const std::string& path, std::string_view bytes) {
  const int fd = linuxhost::connectUnixSocket(path);
  fuzz::require(fd >= 0, "the socket takes a connection");
  (void)!::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  std::string answer;
  char buffer[64];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Served* served = new Served;
  const std::string_view bytes = fuzz::text(data, size);
  const bool front = bytes == linuxhost::kFrontRequest;
  for (int i = 0; i < 2; ++i)
    fuzz::require(ask(served->path, bytes) == (front ? "ok\n" : ""),
                  "exactly the front request is answered, and answered ok");
  served->raises = 0;
  served->turn();
  fuzz::require(served->raises == (front ? 1 : 0), "answered requests wait on the main queue as one");
  return 0;
}
