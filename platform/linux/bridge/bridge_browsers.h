#pragma once
// The browsers' front tabs through the browser bridge (bridge_protocol.h). The program listens
// on an owner-only socket; each browser's native host connects, names its browser and reports
// the active tab of that browser's last focused window whenever it changes.
//  - activeTabUrl answers at once from the last report of that browser ("chromium" covers
//    Chromium and Google Chrome: the one that reported last); nullopt when none is connected or
//    it has no tab. A connection is believed for what its peer's credentials prove: while the
//    process that owns the front window is known (setFrontProcess), only connections whose peer
//    descends from it speak for their browser, and one that proves nothing is served only when
//    none does. The extension's own block page is reported as the program's block page
//    address with the same query.
//  - setActiveTabUrl queues the request for the serving thread and returns at once; `done` is
//    handed to `deliver` once: true when the extension says the tab was sent, false when it says
//    not, when no browser of that name is connected, when the connection goes, or when no answer
//    came within kAnswerWait; false at once for an address no message can carry (over
//    kMaxMessageBytes) or a host that has not taken kMaxUnsentBytes sent to it already. A
//    confirmation that comes after the wait still counts: activeTabUrl then answers the address
//    the tab was sent to, unless a later request was confirmed first (at most kMaxLateAnswers
//    requests a connection are waited for so). The program's block page address (with its
//    query) is shown as the extension's copy of the page; any other address must be http(s).
//  - At most kMaxConnections are served (a browser's host needs one). One more is served all the
//    same: the connection heard from least lately is closed for it, one that proves nothing (its
//    peer does not descend from the front window's process) first, then one that has not named
//    its browser, then one that has reported no tab, so no number of silent connections keeps
//    a browser's host out or drops one that reports. A connection that has not named its
//    browser, or that holds part of a message, kStallWait after it began to is closed; a named
//    one may stay silent for as long as it has room. What a connection buffers is at most one
//    message (kMaxMessageBytes) and one read.
// Every operation may be called from any thread and returns without waiting for a browser.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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
  static constexpr size_t kMaxUnsentBytes = 2 * (bridge::kMaxMessageBytes + sizeof(uint32_t));

  // Runs an answer's completion where the caller wants it (the program: on the main queue).
  using Deliver = std::function<void(std::function<void()>)>;
  // Without `deliver`, a completion runs on the thread that has the answer.
  explicit BridgeBrowsers(Deliver deliver = {}) : deliver_(std::move(deliver)) {}
  ~BridgeBrowsers() override { stop(); }
  BridgeBrowsers(const BridgeBrowsers&) = delete;
  BridgeBrowsers& operator=(const BridgeBrowsers&) = delete;

  // The program's block page as file-address text (its blockWebUrlString).
  void setBlockPageAddress(const std::string& address) override;
  // The pid of the process that owns the front window, or 0 when none is known; asked at each
  // look at the connections, on any thread.
  void setFrontProcess(std::function<int()> front);
  // Makes the socket (a file at the path is replaced) and serves it on a thread of its own;
  // false when it cannot be made. Only processes of this user are let in.
  bool listen(const std::string& path);
  // Closes every connection (what waits for an answer gets false), ends the thread and removes
  // the socket file.
  void stop();

  std::optional<std::string> activeTabUrl(const std::string& browser) override;
  void setActiveTabUrl(const std::string& browser, const std::string& url,
                       std::function<void(bool)> done) override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Connection {
    std::string browser;    // empty until the host's hello
    std::string blockPage;  // the extension's own block page address
    std::optional<std::string> tabUrl;
    uint64_t reportedAt = 0;     // 0 until the first report
    uint64_t lastConfirmed = 0;  // the id of the latest request the extension confirmed
    bridge::FrameReader reader;
    std::string unsent;  // requests the host has not taken yet
    Clock::time_point heardAt;
    // Since when it has been unnamed or inside a message; none while it is neither.
    std::optional<Clock::time_point> stalledSince;
    int pid = 0;  // the peer's, from its credentials
    // Whether the peer descends from the front process last asked about: {that pid, the answer}.
    std::pair<int, bool> descends{0, false};
  };
  struct Waiting {
    int fd;
    std::function<void(bool)> done;  // empty once handed on
    Clock::time_point until;
    std::string url;                   // what was asked
    std::optional<std::string> query;  // of the block page, when it was asked for
    bool late = false;                 // its answer was taken as a refusal
  };
  using Answers = std::vector<std::function<void()>>;

  void serve();
  void accept();
  // False when the connection is to be closed.
  bool receive(int fd);
  // Sends what the host takes of what waits for it; false when the connection failed.
  bool flush(int fd);
  void handle(int fd, Connection& connection, const nlohmann::json& message);
  void close(int fd);
  // Under mutex_: forgets `fd`, its requests answered false.
  void forget(int fd);
  // Under mutex_: the connection to close for a new one.
  int quietest();
  // Under mutex_: `done` is to be told `ok`, once the lock is let go.
  void answer(Waiting& waiting, bool ok);
  // Hands the answers gathered under mutex_ on; called without it.
  void deliverAnswers();
  // Takes the requests nobody answered within kAnswerWait as refused; gives the milliseconds until
  // the next one's wait ends, or -1. Under mutex_.
  int endWaits(Clock::time_point now);
  // Keeps the kMaxLateAnswers latest of the requests on `fd` nobody waits for. Under mutex_.
  void forgetOldestLate(int fd);
  // The tab of `fd` is on its way to `target` (nullopt: the extension's own block page with
  // `query`). Under mutex_.
  void confirmed(int fd, uint64_t id, const std::string& target, const std::optional<std::string>& query);
  // The connection of `browser` that reported last, among those that prove they are the front
  // browser's when any does, or -1. Under mutex_.
  int connectionOf(const std::string& browser);
  // Whether the peer of `connection` descends from the front window's process (`front` > 0).
  // Under mutex_.
  static bool proven(Connection& connection, int front);
  int frontProcess() const { return front_ ? front_() : 0; }

  Deliver deliver_;
  std::function<int()> front_;
  std::mutex mutex_;
  std::string blockPage_;
  std::map<int, Connection> connections_;
  std::map<uint64_t, Waiting> waiting_;
  Answers answers_;
  uint64_t nextId_ = 1;
  uint64_t reports_ = 0;

  ListeningSocket socket_;
  // The socket's wake-up ends the thread once this is set; before, it only has the thread look
  // again at what waits to be sent and the answers' waits.
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace linuxhost
