#pragma once
// The channel between the program and its web helper (quorvel-web): one end of a socket pair,
// each side's messages framed as platform/os/json_frames.h has it, every message an object with a
// string "type" (the messages themselves are web_protocol.h's). The helper's end is its
// descriptor kWebHelperChannelFd, inherited from the program, so no other process can reach
// either end.
//
// Promises:
//  - send() never blocks: what the socket does not take now is kept, in order, and written as it
//    drains. flush() waits (up to its bound) until all of it is written.
//  - Each whole message reaches onMessage, in order, as a parsed object; one that is too long,
//    nested too deep or not an object with a "type" is dropped, and the messages after it come.
//  - A turn of the event loop reads at most kWebChannelBytesPerTurn and hands on at most
//    kWebChannelMessagesPerTurn; the rest waits for the next turns, so a peer that writes without
//    pause never holds the loop.
//  - A peer that floods is cut off as one that has gone, and flooded() then says so: one whose
//    bytes or messages outrun their allowance (a burst of kWebChannelBurstBytes or
//    kWebChannelBurstMessages, refilled at kWebChannelRefillBytes and an eighth of the messages a
//    second), or that leaves more than
//    kWebChannelKeptMessages or kWebChannelKeptBytes waiting (as during waitFor()).
//  - onClosed runs once, when the other end has gone (end of stream or an error) or was cut off;
//    after it the channel neither reads nor writes, and send() drops what it is given.
//  - waitFor() reads (blocking, up to its bound) until a message `accept` takes has come; the
//    messages before it that it does not take are kept and reach onMessage afterwards, from the
//    event loop. It returns that message, or nullopt on time-out or close.
//  Main thread only.
#include <QObject>
#include <QSocketNotifier>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/desktop/web_protocol.h"
#include "platform/os/json_frames.h"

namespace desktop {

inline constexpr int kWebHelperChannelFd = 3;
inline constexpr size_t kWebChannelBytesPerTurn = 1024 * 1024;
inline constexpr size_t kWebChannelMessagesPerTurn = 512;
// Four of the largest messages at once; far more messages than pages ever say in a second.
inline constexpr double kWebChannelBurstBytes = 4.0 * kMaxWebChannelMessageBytes;
inline constexpr double kWebChannelBurstMessages = 8000;
// A megabyte a second is more than pages ever say for long, and less than a slow machine still
// parses, so a flood is told from a burst however fast the program reads.
inline constexpr double kWebChannelRefillBytes = 1024.0 * 1024.0;
inline constexpr size_t kWebChannelKeptMessages = 4096;
inline constexpr size_t kWebChannelKeptBytes = 4 * size_t{kMaxWebChannelMessageBytes};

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
  bool flooded() const { return flooded_; }

 private:
  void readable();
  void writable();
  // Reads what is there, up to `bytes`, and parses up to `messages`; false when the other end has
  // gone or flooded.
  bool readSome(size_t bytes, size_t messages);
  // Takes the reader's whole messages into kept_ while fewer than `messages` were taken.
  bool takeParsed(size_t& messages);
  // Charges the allowance; false once it is spent.
  bool charge(size_t bytes, size_t messages);
  void turnSoon();
  bool writeSome();
  void deliverKept();
  nlohmann::json takeKept(size_t at);
  void close();

  int fd_;
  os::FrameReader reader_{kMaxWebChannelMessageBytes};
  std::string out_;
  std::unique_ptr<QSocketNotifier> readNotifier_;
  std::unique_ptr<QSocketNotifier> writeNotifier_;
  struct Kept {
    nlohmann::json message;
    size_t bytes;
  };
  std::deque<Kept> kept_;
  size_t keptBytes_ = 0;
  double bytesLeft_ = kWebChannelBurstBytes;
  double messagesLeft_ = kWebChannelBurstMessages;
  std::chrono::steady_clock::time_point charged_ = std::chrono::steady_clock::now();
  bool turnPosted_ = false;
  bool flooded_ = false;
  bool delivering_ = false;
  bool closedReported_ = false;
};

}  // namespace desktop
