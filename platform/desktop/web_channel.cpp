/*
 * Carries framed JSON messages over a non-blocking socket, driven by the event loop. Outgoing text
 * gathers in out_, and the write notifier is on only while some of it is left. Incoming bytes go
 * through readSome into the frame reader, takeParsed moves whole messages into kept_, and
 * deliverKept hands them to onMessage; waitFor picks its answer from that same queue. The read and
 * write helpers only report failure, and their callers then close the channel.
 */
#include "platform/desktop/web_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

namespace desktop {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative time-out as waiting without end. Past the deadline
// it gives 0, and poll only looks.
int millisecondsLeft(Clock::time_point until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

Clock::time_point after(double seconds) {
  return Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

}  // namespace

WebChannel::WebChannel(int fd) : fd_(fd) {
  int flags = fcntl(fd_, F_GETFL);
  // The flags are read first so that the others the descriptor has are kept.
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  readNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(readNotifier_.get(), &QSocketNotifier::activated, this, [this] { readable(); });
  writeNotifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
  // A socket is writable nearly all the time, so a notifier left on with nothing to send would
  // fire on every turn.
  writeNotifier_->setEnabled(false);
  QObject::connect(writeNotifier_.get(), &QSocketNotifier::activated, this, [this] { writable(); });
}

WebChannel::~WebChannel() {
  // The notifiers go before the descriptor is closed, so neither watches a number that may be
  // reused.
  readNotifier_.reset();
  writeNotifier_.reset();
  if (fd_ >= 0) ::close(fd_);
}

void WebChannel::send(const nlohmann::json& message) {
  if (fd_ < 0) return;
  out_ += os::frame(message);
  if (!writeSome()) close();
}

// True only if everything was written and the channel is still open. An interrupted poll starts
// again with the time that is left, and a close ends the loop by emptying out_.
bool WebChannel::flush(double seconds) {
  const Clock::time_point until = after(seconds);
  while (fd_ >= 0 && !out_.empty()) {
    pollfd p{fd_, POLLOUT, 0};
    int ready = ::poll(&p, 1, millisecondsLeft(until));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (!writeSome()) close();
  }
  return fd_ >= 0;
}

std::optional<nlohmann::json> WebChannel::waitFor(const std::function<bool(const nlohmann::json&)>& accept,
                                                  double seconds) {
  // One deadline covers both flushing and reading: a flush that takes 2 of 5 seconds leaves 3 for
  // the answer.
  const Clock::time_point until = after(seconds);
  if (!flush(seconds)) return std::nullopt;
  // Counts the kept messages accept has already refused, so each is offered only once per call.
  size_t looked = 0;
  for (;;) {
    for (; looked < kept_.size(); ++looked) {
      if (!accept(kept_[looked].message)) continue;
      nlohmann::json found = takeKept(looked);
      // What came before it is handed on from the event loop, in order.
      if (!kept_.empty()) turnSoon();
      return found;
    }
    // Checked after the kept messages, so an answer read just before the channel closed is still
    // returned.
    if (fd_ < 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, millisecondsLeft(until));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      if (!kept_.empty()) turnSoon();
      return std::nullopt;
    }
    // Kept ones count against the bounds: a peer that floods while it is waited for is cut off.
    if (!readSome(kWebChannelBytesPerTurn, SIZE_MAX)) close();
  }
}

// Delivery runs even if the read ended in a close, so messages parsed before it still get through.
// It comes last because a handler may delete the channel.
void WebChannel::readable() {
  if (fd_ >= 0 && !readSome(kWebChannelBytesPerTurn, kWebChannelMessagesPerTurn)) close();
  deliverKept();
}

void WebChannel::writable() {
  if (!writeSome()) close();
}

void WebChannel::turnSoon() {
  if (turnPosted_) return;
  // Several requests share one timer. The flag is cleared before readable() runs, so that turn can
  // ask for the next.
  turnPosted_ = true;
  QTimer::singleShot(0, this, [this] {
    turnPosted_ = false;
    readable();
  });
}

// Refills by the time since the last charge, up to the burst, then deducts. For messages that is
// 1000 a second: 5000 left and 2 seconds of quiet give 7000, and one message leaves 6999. Ending
// at exactly 0 still passes.
bool WebChannel::charge(size_t bytes, size_t messages) {
  const auto now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - charged_).count();
  charged_ = now;
  bytesLeft_ = std::min(kWebChannelBurstBytes, bytesLeft_ + seconds * kWebChannelRefillBytes);
  messagesLeft_ = std::min(kWebChannelBurstMessages, messagesLeft_ + seconds * kWebChannelBurstMessages / 8);
  bytesLeft_ -= static_cast<double>(bytes);
  messagesLeft_ -= static_cast<double>(messages);
  if (bytesLeft_ >= 0 && messagesLeft_ >= 0) return true;
  flooded_ = true;
  return false;
}

// Counts `messages` down in place, so one budget spans all of readSome's calls.
bool WebChannel::takeParsed(size_t& messages) {
  while (messages > 0) {
    std::optional<os::FrameReader::Message> m = reader_.next();
    if (!m) return true;
    --messages;
    // Charged before the length check, so a message that is dropped as too long uses up allowance
    // too.
    if (!charge(0, 1)) return false;
    if (m->tooLong) continue;
    if (std::optional<nlohmann::json> j = os::parseMessage(m->text)) {
      keptBytes_ += m->text.size();
      kept_.push_back(Kept{std::move(*j), m->text.size()});
    }
    // Checked after adding: 4096 waiting messages are allowed, and one more cuts the peer off.
    if (kept_.size() > kWebChannelKeptMessages || keptBytes_ > kWebChannelKeptBytes) {
      flooded_ = true;
      return false;
    }
  }
  // Whole messages wait in the reader: the next turn takes them, whether more comes or not.
  turnSoon();
  return true;
}

bool WebChannel::readSome(size_t bytes, size_t messages) {
  char buffer[65536];
  // Messages left in the reader by an earlier turn go first, before new bytes are read.
  if (!takeParsed(messages)) return false;
  while (messages > 0 && bytes > 0) {
    ssize_t n = ::read(fd_, buffer, std::min(sizeof buffer, bytes));
    if (n > 0) {
      bytes -= static_cast<size_t>(n);
      if (!charge(static_cast<size_t>(n), 0)) return false;
      reader_.feed(std::string_view(buffer, static_cast<size_t>(n)));
      if (!takeParsed(messages)) return false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // Reached at end of stream, where read gives 0, and on any error not handled above.
    return false;
  }
  // What is left on the socket keeps its notifier ready for the next turn.
  return true;
}

bool WebChannel::writeSome() {
  while (!out_.empty()) {
    // Never SIGPIPE: a helper that has gone is the channel closing, not the program's end.
    ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      // The socket may take only part, so just that part is removed and the rest stays in order.
      out_.erase(0, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return false;
  }
  writeNotifier_->setEnabled(!out_.empty());
  // Erasing keeps a string's capacity, so after a large message the buffer is swapped away to give
  // its memory back.
  if (out_.empty() && out_.capacity() > 65536) std::string().swap(out_);
  return true;
}

nlohmann::json WebChannel::takeKept(size_t at) {
  auto it = kept_.begin() + static_cast<std::ptrdiff_t>(at);
  nlohmann::json message = std::move(it->message);
  // Must come before the erase, which makes the iterator invalid.
  keptBytes_ -= it->bytes;
  kept_.erase(it);
  return message;
}

void WebChannel::deliverKept() {
  // A handler may run the event loop and so come back here. The inner call leaves the queue to the
  // outer loop, which keeps the messages in order.
  if (delivering_) return;
  delivering_ = true;
  QPointer<WebChannel> self(this);
  for (size_t handed = 0; !kept_.empty(); ++handed) {
    // With 600 waiting, 512 go now and 88 are left for the next turn.
    if (handed == kWebChannelMessagesPerTurn) {
      turnSoon();
      break;
    }
    nlohmann::json message = takeKept(0);
    if (onMessage) onMessage(message);
    // The handler deleted the channel, so not even delivering_ may be touched.
    if (!self) return;
  }
  delivering_ = false;
}

void WebChannel::close() {
  if (fd_ < 0) return;
  // Disabled, not deleted: the close may come inside one of their own signals.
  readNotifier_->setEnabled(false);
  writeNotifier_->setEnabled(false);
  ::close(fd_);
  fd_ = -1;
  out_.clear();
  // Told from the event loop: the close may come inside a caller's send().
  QTimer::singleShot(0, this, [this] {
    if (closedReported_) return;
    closedReported_ = true;
    if (onClosed) onClosed();
  });
}

}  // namespace desktop
