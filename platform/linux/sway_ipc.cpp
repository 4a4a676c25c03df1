/*
 * Sends one command to sway over a Unix socket and reports whether it was carried out. The public
 * calls build the command text, with criteria in brackets that pick the window, and run() does the
 * rest: it connects, sends a header and the text, reads a reply framed the same way and checks its
 * JSON. Only the socket's path is kept between calls.
 */
#include "platform/linux/sway_ipc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

namespace linuxhost {
namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr size_t kMagicLength = 6;
constexpr uint32_t kRunCommand = 0;
constexpr int kAnswerWithinMs = 1000;

// Reads `n` bytes before the deadline.
bool receive(int fd, char* into, size_t n, std::chrono::steady_clock::time_point deadline) {
  // A stream may hand over fewer bytes than asked, so this loops. The time left is worked out anew
  // each round, so a reply that trickles in gains no extra time.
  for (size_t got = 0; got < n;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    // The count is tested before poll(), which would wait without end on a negative timeout.
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t r = ::recv(fd, into + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

}  // namespace

std::optional<SwayIpc> SwayIpc::fromEnvironment() {
  const char* socket = std::getenv("SWAYSOCK");
  if (!socket || !*socket) return std::nullopt;
  return SwayIpc(socket);
}

bool SwayIpc::hideX11Window(uint32_t window) const {
  return run("[id=" + std::to_string(window) + "] move scratchpad");
}

bool SwayIpc::moveFocusedFloat(int64_t pid, int x, int y) const {
  return run("[pid=" + std::to_string(pid) + " floating con_id=__focused__] move absolute position " +
             std::to_string(x) + " " + std::to_string(y));
}

bool SwayIpc::run(const std::string& command) const {
  sockaddr_un address{};
  // The path needs room for its terminating NUL too, hence >= and the copy of size() + 1 bytes.
  if (socket_.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socket_.c_str(), socket_.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  std::string message(kMagic, kMagicLength);
  // Length and type, in the machine's own byte order. "[id=7] move scratchpad" is 22 bytes, so its
  // message is 6 + 8 + 22 = 36.
  const uint32_t header[2] = {static_cast<uint32_t>(command.size()), kRunCommand};
  message.append(reinterpret_cast<const char*>(header), sizeof header);
  message += command;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWithinMs);
  char reply[kMagicLength + sizeof header];
  uint32_t length = 0;
  std::string payload;
  bool ok =
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size()) &&
      receive(fd, reply, sizeof reply, deadline) && std::memcmp(reply, kMagic, kMagicLength) == 0;
  if (ok) {
    std::memcpy(&length, reply + kMagicLength, sizeof length);
    payload.resize(length);
    ok = length < (1u << 20) && receive(fd, payload.data(), length, deadline);
  }
  ::close(fd);
  if (!ok) return false;
  // One result per command: [{"success": true}, ...]
  const nlohmann::json results = nlohmann::json::parse(payload, nullptr, false);
  // With exceptions off, text that is not JSON parses to a discarded value, which is no array and
  // so fails here.
  if (!results.is_array() || results.empty()) return false;
  for (const nlohmann::json& result : results)
    if (!result.is_object() || !result.value("success", false)) return false;
  return true;
}

}  // namespace linuxhost
