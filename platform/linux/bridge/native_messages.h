#pragma once
// The bridge's messages, on both legs (browser <-> host over stdio, host <-> program over the
// Unix socket): a 32-bit length in native byte order, then that many bytes of UTF-8 JSON, one
// object per message. No message is longer than kMaxMessageBytes; a longer one is read past
// unseen, so the stream stays in step.
#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace bridge {

inline constexpr uint32_t kMaxMessageBytes = 1024 * 1024;

// The frame of `message` (compact JSON; text that is not UTF-8 is replaced, never thrown on).
std::string frame(const nlohmann::json& message);

// Splits a byte stream into messages as the bytes come.
class FrameReader {
 public:
  struct Message {
    // Over kMaxMessageBytes: `text` is empty and the bytes were skipped.
    bool tooLong = false;
    uint64_t length = 0;
    std::string text;
  };

  void feed(std::string_view bytes);
  // The next whole message, in order; nullopt while none is complete.
  std::optional<Message> next();

 private:
  std::string buffer_;
  uint64_t skipping_ = 0;
  std::deque<Message> ready_;
};

// The message's object, or nullopt with `error` saying why (not JSON, nested too deep, not an
// object, no string "type").
std::optional<nlohmann::json> parseMessage(std::string_view text, std::string* error = nullptr);

// {"type":"error","error":text}
nlohmann::json errorMessage(const std::string& text);

}  // namespace bridge
