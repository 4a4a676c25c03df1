#pragma once
// Messages over a byte stream (a pipe, a Unix socket): a 32-bit length in native byte order, then
// that many bytes of UTF-8 JSON, one object per message. A message longer than a reader's limit is
// read past unseen, so the stream stays in step.
#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// The frame of `message` (compact JSON; text that is not UTF-8 is replaced, never thrown on).
std::string frame(const nlohmann::json& message);

// Splits a byte stream into messages as the bytes come, in time linear in them; it holds no more
// than one unfinished message of at most `maxBytes` and the bytes of one feed.
class FrameReader {
 public:
  struct Message {
    // Over the reader's limit: `text` is empty and the bytes were skipped.
    bool tooLong = false;
    uint64_t length = 0;
    std::string text;
  };

  explicit FrameReader(uint32_t maxBytes) : maxBytes_(maxBytes) {}

  void feed(std::string_view bytes);
  // The next whole message, in order; nullopt while none is complete.
  std::optional<Message> next();
  // Whether part of a message has come and the rest not yet.
  bool pending() const { return !buffer_.empty() || skipping_ > 0; }

 private:
  uint32_t maxBytes_;
  std::string buffer_;
  uint64_t skipping_ = 0;
  std::deque<Message> ready_;
};

// The message's object, or nullopt with `error` saying why (not JSON, nested too deep, not an
// object, no string "type").
std::optional<nlohmann::json> parseMessage(std::string_view text, std::string* error = nullptr);

}  // namespace os
