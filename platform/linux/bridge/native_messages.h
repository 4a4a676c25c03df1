#pragma once
// The bridge's messages, on both legs (browser <-> host over stdio, host <-> program over the
// Unix socket): a 32-bit length in native byte order, then that many bytes of UTF-8 JSON, one
// object per message. No message is longer than kMaxMessageBytes, but for what a browser sends
// its host (kMaxBrowserMessageBytes); a longer one is read past unseen, so the stream stays in
// step.
#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace bridge {

inline constexpr uint32_t kMaxMessageBytes = 1024 * 1024;
// A browser takes at most 1 MB from its host but may send far more; Chromium holds addresses of
// up to 2 MB, and its report of one fits here whole.
inline constexpr uint32_t kMaxBrowserMessageBytes = 8 * 1024 * 1024;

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

  explicit FrameReader(uint32_t maxBytes = kMaxMessageBytes) : maxBytes_(maxBytes) {}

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

// {"type":"error","error":text}
nlohmann::json errorMessage(const std::string& text);

}  // namespace bridge
