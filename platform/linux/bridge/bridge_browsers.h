#pragma once
// The browsers' front tabs through the browser bridge (bridge_protocol.h). The program listens
// on an owner-only socket; each browser's native host connects, names its browser and reports
// the active tab of that browser's last focused window whenever it changes.
//  - activeTabUrl answers at once from the last report of that browser ("chromium" covers
//    Chromium and Google Chrome: the one that reported last); nullopt when none is connected or
//    it has no tab. The extension's own block page is reported as the program's block page
//    address with the same query.
//  - setActiveTabUrl sends the request and waits at most kAnswerWait for the extension's answer;
//    true only when the extension says the tab was sent; false at once for an address no
//    message can carry (over kMaxMessageBytes). A confirmation that comes after the wait still
//    counts: activeTabUrl then answers the address the tab was sent to, unless a later request
//    was confirmed first (at most kMaxLateAnswers requests a connection are waited for so). The program's
//    block page address (with its query) is shown as the extension's copy of the page; any other address must
//    be http(s).
//  - At most kMaxConnections are served (a browser's host needs one); one more is closed at
//    once. A connection that has not named its browser, or that holds part of a
//    message, kStallWait after it began to is closed; a named one may stay silent for good. What
//    a connection buffers is at most one message (kMaxMessageBytes) and one read.
// Every operation may be called from any thread; none holds its caller longer than kAnswerWait.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/bridge/native_messages.h"
#include "platform/linux/local_socket.h"
#include "platform/os/host.h"

namespace linuxhost {

class BridgeBrowsers : public os::Browsers {
 public:
  static constexpr std::chrono::milliseconds kAnswerWait{1000};
  static constexpr size_t kMaxConnections = 16;
  static constexpr std::chrono::milliseconds kStallWait{2000};
  static constexpr size_t kMaxLateAnswers = 8;

  BridgeBrowsers() = default;
  ~BridgeBrowsers() override { stop(); }
  BridgeBrowsers(const BridgeBrowsers&) = delete;
  BridgeBrowsers& operator=(const BridgeBrowsers&) = delete;

  // The program's block page as file-address text (its blockWebUrlString).
  void setBlockPageAddress(const std::string& address) override;
  // Makes the socket (a file at the path is replaced) and serves it on a thread of its own;
  // false when it cannot be made. Only processes of this user are let in.
  bool listen(const std::string& path);
  // Closes every connection, ends the thread and removes the socket file.
  void stop();

  std::optional<std::string> activeTabUrl(const std::string& browser) override;
  bool setActiveTabUrl(const std::string& browser, const std::string& url) override;

 private:
  struct Connection {
    std::string browser;    // empty until the host's hello
    std::string blockPage;  // the extension's own block page address
    std::optional<std::string> tabUrl;
    uint64_t reportedAt = 0;
    uint64_t lastConfirmed = 0;  // the id of the latest request the extension confirmed
    bridge::FrameReader reader;
    // Since when it has been unnamed or inside a message; none while it is neither.
    std::optional<std::chrono::steady_clock::time_point> stalledSince;
  };
  using Clock = std::chrono::steady_clock;
  void serve();
  void accept();
  // False when the connection is to be closed.
  bool receive(int fd);
  void handle(int fd, Connection& connection, const nlohmann::json& message);
  void close(int fd);
  // Keeps the kMaxLateAnswers latest of the requests on `fd` nobody waits for. Under mutex_.
  void forgetOldestLate(int fd);
  // The tab of `fd` is on its way to `target` (nullopt: the extension's own block page with
  // `query`). Under mutex_.
  void confirmed(int fd, uint64_t id, const std::string& target, const std::optional<std::string>& query);
  // The connection of `browser` that reported last, or -1. Under mutex_.
  int connectionOf(const std::string& browser);

  std::mutex mutex_;
  std::condition_variable answered_;
  std::string blockPage_;
  std::map<int, Connection> connections_;
  struct Waiting {
    int fd;
    std::optional<bool> ok;
    std::string url;                   // what was asked
    std::optional<std::string> query;  // of the block page, when it was asked for
    bool late = false;                 // the caller has stopped waiting
  };
  std::map<uint64_t, Waiting> waiting_;
  uint64_t nextId_ = 1;
  uint64_t reports_ = 0;

  ListeningSocket socket_;
  std::thread thread_;
};

}  // namespace linuxhost
