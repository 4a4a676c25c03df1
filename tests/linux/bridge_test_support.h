#pragma once
// Plays the browser's side of a native-messaging host: the host's standard input and output are
// pipes of the test's, messages framed as a browser frames them; and the program's answer to a
// request to move a tab, as a future.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/linux/bridge/bridge_browsers.h"
#include "platform/linux/bridge/native_messages.h"

namespace linuxhost::testing {

class BrowserEnd {
 public:
  // `toHost` is written by the test and read by the host; `fromHost` the other way.
  BrowserEnd() {
    if (::pipe2(toHost_, O_CLOEXEC) != 0 || ::pipe2(fromHost_, O_CLOEXEC) != 0) toHost_[0] = -1;
  }
  ~BrowserEnd() {
    closeInput();
    for (int fd : {toHost_[0], fromHost_[0], fromHost_[1]})
      if (fd >= 0) ::close(fd);
  }
  BrowserEnd(const BrowserEnd&) = delete;
  BrowserEnd& operator=(const BrowserEnd&) = delete;

  bool ok() const { return toHost_[0] >= 0; }
  int hostIn() const { return toHost_[0]; }
  int hostOut() const { return fromHost_[1]; }

  bool sendRaw(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(toHost_[1], bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  bool send(const nlohmann::json& message) { return sendRaw(bridge::frame(message)); }
  // The browser lets go: the host sees the end of its input.
  void closeInput() {
    if (toHost_[1] >= 0) ::close(toHost_[1]);
    toHost_[1] = -1;
  }

  // The host's next message within `seconds`, parsed; nullopt when none came.
  std::optional<nlohmann::json> receive(double seconds = 5) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    for (;;) {
      if (auto m = reader_.next()) return nlohmann::json::parse(m->text, nullptr, false);
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
              .count();
      if (left <= 0) return std::nullopt;
      pollfd p{fromHost_[0], POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
      char buffer[65536];
      ssize_t n = ::read(fromHost_[0], buffer, sizeof(buffer));
      if (n <= 0) return std::nullopt;
      reader_.feed({buffer, static_cast<size_t>(n)});
    }
  }
  // The next message of `type`, skipping others (status changes, say).
  std::optional<nlohmann::json> receiveType(const std::string& type, double seconds = 5) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    for (;;) {
      double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
      if (left <= 0) return std::nullopt;
      std::optional<nlohmann::json> m = receive(left);
      if (!m) return std::nullopt;
      if (m->is_object() && m->value("type", "") == type) return m;
    }
  }

 private:
  int toHost_[2] = {-1, -1};
  int fromHost_[2] = {-1, -1};
  bridge::FrameReader reader_;
};

// Whether the browser said the tab is on its way, once the bridge has the answer.
inline std::future<bool> ask(BridgeBrowsers& browsers, const std::string& browser, const std::string& url) {
  auto answer = std::make_shared<std::promise<bool>>();
  std::future<bool> answered = answer->get_future();
  browsers.setActiveTabUrl(browser, url, [answer](bool ok) { answer->set_value(ok); });
  return answered;
}

}  // namespace linuxhost::testing
