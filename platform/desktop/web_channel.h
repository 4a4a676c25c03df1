#pragma once
// The channel between the program and its web helper (quorvel-web): one end of a socket pair,
// each side's messages framed as platform/os/json_frames.h has it, every message an object with a
// string "type". The helper's end is its descriptor kWebHelperChannelFd, inherited from the
// program, so no other process can reach either end.
//
// The program asks ("page", "configure", "load", "resize", "playing", "evaluate", "close",
// "quit", and "decided" in answer to a "decide"); the helper tells ("ready" or "unavailable" once
// at its start, then per page "window", "committed", "finished", "failed", "decide", "message",
// "evaluated"). Every message about a page names it by the number the program gave it in its
// "page" message.
//
// Promises:
//  - send() never blocks: what the socket does not take now is kept, in order, and written as it
//    drains. flush() waits (up to its bound) until all of it is written.
//  - Each whole message reaches onMessage, in order, as a parsed object; one that is too long,
//    nested too deep or not an object with a "type" is dropped, and the messages after it come.
//  - onClosed runs once, when the other end has gone (end of stream or an error); after it the
//    channel neither reads nor writes, and send() drops what it is given.
//  - waitFor() reads (blocking, up to its bound) until a message `accept` takes has come; the
//    messages before it that it does not take are kept and reach onMessage afterwards, from the
//    event loop. It returns that message, or nullopt on time-out or close.
//  Main thread only.
#include <QObject>
#include <QSocketNotifier>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/os/json_frames.h"

namespace desktop {

inline constexpr int kWebHelperChannelFd = 3;
// Room for a page's largest message (1 MB of JSON text, escaped) and a script's result.
inline constexpr uint32_t kMaxWebChannelMessageBytes = 16 * 1024 * 1024;

// A message's member of that kind, or the stand-in when it is missing or of another kind.
std::string textIn(const nlohmann::json& message, const char* key);
bool flagIn(const nlohmann::json& message, const char* key, bool otherwise = false);
int64_t numberIn(const nlohmann::json& message, const char* key);  // -1 when none

class WebChannel : public QObject {
 public:
  // Takes `fd` (made non-blocking here) and closes it when it goes.
  explicit WebChannel(int fd);
  ~WebChannel() override;
  WebChannel(const WebChannel&) = delete;
  WebChannel& operator=(const WebChannel&) = delete;

  std::function<void(const nlohmann::json&)> onMessage;
  std::function<void()> onClosed;

  void send(const nlohmann::json& message);
  bool flush(double seconds);
  std::optional<nlohmann::json> waitFor(const std::function<bool(const nlohmann::json&)>& accept,
                                        double seconds);
  bool isOpen() const { return fd_ >= 0; }

 private:
  void readable();
  void writable();
  // Reads what is there; false when the other end has gone.
  bool readSome();
  bool writeSome();
  void deliverKept();
  void close();

  int fd_;
  os::FrameReader reader_{kMaxWebChannelMessageBytes};
  std::string out_;
  std::unique_ptr<QSocketNotifier> readNotifier_;
  std::unique_ptr<QSocketNotifier> writeNotifier_;
  std::deque<nlohmann::json> kept_;
  bool delivering_ = false;
  bool closedReported_ = false;
};

}  // namespace desktop
