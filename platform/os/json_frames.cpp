/*
 * Turns JSON messages into length-prefixed frames and back. frame() writes a four-byte length in
 * the machine's byte order, then the text. FrameReader::feed() accepts bytes cut anywhere and
 * queues what is complete, next() hands it out in arrival order, and parseMessage() accepts only
 * an object with a string "type".
 */
#include "platform/os/json_frames.h"

#include <algorithm>
#include <cstring>

#include "platform/os/value.h"

namespace os {

std::string frame(const nlohmann::json& message) {
  // With the replace handler, invalid UTF-8 becomes U+FFFD; the default one would throw.
  const std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const uint32_t length = static_cast<uint32_t>(text.size());
  std::string out(sizeof(length), '\0');
  std::memcpy(out.data(), &length, sizeof(length));
  return out + text;
}

void FrameReader::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    // The rest of an oversized message is dropped unbuffered, over several feeds if need be.
    if (skipping_ > 0) {
      const size_t skip = static_cast<size_t>(std::min<uint64_t>(skipping_, bytes.size()));
      skipping_ -= skip;
      bytes.remove_prefix(skip);
      continue;
    }
    buffer_.append(bytes);
    bytes = {};
    // Taken from the front by an offset, and the rest moved once: what is moved came in this feed.
    size_t at = 0;
    while (buffer_.size() - at >= sizeof(uint32_t)) {
      uint32_t length = 0;
      std::memcpy(&length, buffer_.data() + at, sizeof(length));
      const size_t have = buffer_.size() - at - sizeof(length);
      if (length > maxBytes_) {
        ready_.push_back(Message{true, length, {}});
        if (have >= length) {
          at += sizeof(length) + length;
          continue;
        }
        // With a limit of 10, a length of 100 and 30 bytes here, 70 remain to skip.
        skipping_ = length - have;
        at = buffer_.size();
        break;
      }
      // `at` stays on the length, so the next feed reads this frame again from its start.
      if (have < length) break;
      ready_.push_back(Message{false, length, buffer_.substr(at + sizeof(length), length)});
      at += sizeof(length) + length;
    }
    buffer_.erase(0, at);
    // A long message's room is not kept for the short ones after it.
    if (buffer_.empty() && buffer_.capacity() > 65536) std::string().swap(buffer_);
  }
}

std::optional<FrameReader::Message> FrameReader::next() {
  if (ready_.empty()) return std::nullopt;
  Message m = std::move(ready_.front());
  ready_.pop_front();
  return m;
}

std::optional<nlohmann::json> parseMessage(std::string_view text, std::string* error) {
  auto fail = [error](const char* why) -> std::optional<nlohmann::json> {
    if (error) *error = why;
    return std::nullopt;
  };
  // Checked first, so text nested too deeply never reaches the parser.
  if (!jsonNestingWithinLimit(text)) return fail(kTooDeepText);
  // False turns exceptions off: bad text yields a discarded value.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded()) return fail("malformed JSON");
  if (!j.is_object()) return fail("not a JSON object");
  auto type = j.find("type");
  if (type == j.end() || !type->is_string()) return fail("no message type");
  return j;
}

}  // namespace os
