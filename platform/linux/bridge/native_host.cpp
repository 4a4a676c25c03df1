/*
 * Runs one loop between the browser's pipes and the program's socket. Bytes from either side go
 * through that side's frame reader, and each whole message is checked before it is written to the
 * other. A lost socket does not end the loop: the latest tab report is kept and sent again after
 * the hello on the next connection. The loop ends when the browser's input closes or polling
 * fails.
 */
#include "platform/linux/bridge/native_host.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>

#include "platform/linux/bridge/bridge_protocol.h"
#include "platform/linux/bridge/host_messages.h"
#include "platform/linux/bridge/native_messages.h"
#include "platform/linux/local_socket.h"

namespace bridge {

namespace {

using Clock = std::chrono::steady_clock;

// A pipe may take only part of the bytes, so it writes on from where the last write stopped; a
// frame left half written would put the reader out of step.
bool writeFully(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

class Relay {
 public:
  Relay(Caller caller, int in, int out, NativeHostOptions options)
      : caller_(std::move(caller)), in_(in), out_(out), options_(std::move(options)) {}
  ~Relay() { disconnect(); }

  int run() {
    if (!connect()) toBrowser({{"type", "status"}, {"connected", false}});
    Clock::time_point nextTry = Clock::now() + std::chrono::milliseconds(options_.retryMillis);
    for (;;) {
      pollfd p[2] = {{in_, POLLIN, 0}, {socket_, POLLIN, 0}};
      int timeout = -1;
      // Without a socket, poll sleeps only until the next try: with 2000 ms between tries and a
      // browser message at 1500, the next sleep is 500. With a socket it waits without limit.
      if (socket_ < 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextTry - Clock::now()).count();
        timeout = static_cast<int>(std::max<long long>(0, left));
      }
      int ready = ::poll(p, socket_ >= 0 ? 2 : 1, timeout);
      if (ready < 0 && errno != EINTR) return 1;
      // Tried before input is handled, so a message that arrived meanwhile can already go out on
      // the new socket. A failed retry says nothing to the browser.
      if (socket_ < 0 && Clock::now() >= nextTry) {
        connect();
        nextTry = Clock::now() + std::chrono::milliseconds(options_.retryMillis);
      }
      if (ready <= 0) continue;
      // Any event leads to a read, a hang-up too, since the read is what tells data from the end.
      if (p[0].revents) {
        char buffer[65536];
        ssize_t n = ::read(in_, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;  // the browser let go of us
        fromBrowser_.feed({buffer, static_cast<size_t>(n)});
        while (auto m = fromBrowser_.next()) browserMessage(*m);
      }
      // Checked again because passing on a browser message may have closed the socket. One opened
      // in this round has no events yet and waits for the next poll.
      if (socket_ >= 0 && p[1].revents) {
        char buffer[65536];
        ssize_t n = ::read(socket_, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          disconnect();
          toBrowser({{"type", "status"}, {"connected", false}});
          nextTry = Clock::now() + std::chrono::milliseconds(options_.retryMillis);
          continue;
        }
        fromProgram_.feed({buffer, static_cast<size_t>(n)});
        while (auto m = fromProgram_.next()) programMessage(*m);
      }
    }
  }

 private:
  bool connect() {
    if (options_.socketPath.empty()) return false;
    int fd = linuxhost::connectUnixSocket(options_.socketPath);
    if (fd < 0) return false;
    if (!linuxhost::peerIsSameUser(fd)) {
      ::close(fd);
      return false;
    }
    socket_ = fd;
    // Half a message left from the old connection would be taken as the start of the new stream.
    // The browser's reader is kept, as its stream goes on.
    fromProgram_ = FrameReader();
    bool ok =
        toProgram({{"type", "hello"}, {"browser", caller_.browser}, {"extension", caller_.extensionId}});
    // The hello must come first, as it names the browser the report belongs to. If either write
    // fails, toProgram has already closed the socket.
    if (ok && lastTab_) ok = toProgram(*lastTab_);
    if (!ok) return false;
    toBrowser({{"type", "status"}, {"connected", true}});
    return true;
  }

  void disconnect() {
    if (socket_ < 0) return;
    ::close(socket_);
    socket_ = -1;
  }

  void toBrowser(const nlohmann::json& message) { writeFully(out_, frame(message)); }

  // A failed write closes the socket here, which puts run back to retrying; callers only have to
  // report it.
  bool toProgram(const nlohmann::json& message) {
    if (socket_ < 0) return false;
    if (linuxhost::writeAll(socket_, frame(message))) return true;
    disconnect();
    return false;
  }

  void browserMessage(const FrameReader::Message& m) {
    BrowserMessageOutcome out = fromBrowser(m);
    if (out.toBrowser) toBrowser(*out.toBrowser);
    if (!out.toProgram) return;
    // Kept before sending, so a report that fails to go out is the one sent on the next
    // connection.
    if ((*out.toProgram)["type"] == "tab") lastTab_ = *out.toProgram;
    if (!toProgram(*out.toProgram)) toBrowser({{"type", "status"}, {"connected", false}});
  }

  void programMessage(const FrameReader::Message& m) {
    std::string why;
    if (std::optional<nlohmann::json> j = fromProgram(m, &why)) return toBrowser(*j);
    if (!why.empty())
      std::fprintf(stderr, "quorvel-browser-host: a message from Quorvel was dropped (%s)\n", why.c_str());
  }

  Caller caller_;
  int in_;
  int out_;
  NativeHostOptions options_;
  int socket_ = -1;
  FrameReader fromBrowser_{kMaxBrowserMessageBytes};
  FrameReader fromProgram_;
  std::optional<nlohmann::json> lastTab_;
};

}  // namespace

int runNativeHost(const std::vector<std::string>& arguments, int in, int out,
                  const NativeHostOptions& options) {
  std::optional<Caller> caller = callerFromArguments(arguments);
  if (!caller) {
    writeFully(out, frame(errorMessage("this host serves only Quorvel's own extension")));
    return 1;
  }
  return Relay(*caller, in, out, options).run();
}

}  // namespace bridge
