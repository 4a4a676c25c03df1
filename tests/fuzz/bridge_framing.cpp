// The bridge's framing on any byte stream: what a reader makes of the stream fed in pieces equals
// what it makes of it whole and what a plain walk over the stream finds, and every message that
// reads back as JSON frames again to the same message. Input: one byte choosing the reader's
// limit and how the stream is cut, then the stream.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/bridge/native_messages.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

using Message = bridge::FrameReader::Message;

struct Read {
  std::vector<Message> messages;
  bool pending = false;
};

bool same(const std::vector<Message>& a, const std::vector<Message>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].tooLong != b[i].tooLong || a[i].length != b[i].length || a[i].text != b[i].text) return false;
  return true;
}

Read feedInPieces(std::string_view stream, uint32_t limit, uint32_t seed) {
  bridge::FrameReader reader(limit);
  Read read;
  for (size_t at = 0; at < stream.size();) {
    // Pieces of 1 byte to 64 KiB, as reads of a socket or a pipe come.
    seed = seed * 1103515245u + 12345u;
    const size_t piece = 1 + (seed >> 8) % (seed & 1 ? 7 : 65536);
    reader.feed(stream.substr(at, piece));
    at += piece;
    while (auto m = reader.next()) read.messages.push_back(std::move(*m));
  }
  read.pending = reader.pending();
  return read;
}

// The messages one after the other as the stream holds them.
Read walk(std::string_view stream, uint32_t limit) {
  Read read;
  size_t at = 0;
  while (stream.size() - at >= sizeof(uint32_t)) {
    uint32_t length = 0;
    std::memcpy(&length, stream.data() + at, sizeof(length));
    at += sizeof(length);
    if (length > limit) {
      read.messages.push_back(Message{true, length, {}});
      if (stream.size() - at < length) return {read.messages, true};
      at += length;
      continue;
    }
    if (stream.size() - at < length) return {read.messages, true};
    read.messages.push_back(Message{false, length, std::string(stream.substr(at, length))});
    at += length;
  }
  read.pending = at < stream.size();
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t limits[] = {0, 7, 300, bridge::kMaxMessageBytes};
  const uint32_t limit = limits[data[0] & 3];
  const std::string_view stream = fuzz::text(data + 1, size - 1);

  bridge::FrameReader whole(limit);
  whole.feed(stream);
  Read once;
  while (auto m = whole.next()) once.messages.push_back(std::move(*m));
  once.pending = whole.pending();
  const Read pieces = feedInPieces(stream, limit, data[0]);
  const Read walked = walk(stream, limit);
  fuzz::require(same(once.messages, walked.messages) && once.pending == walked.pending,
                "the stream fed whole reads as its messages one after the other");
  fuzz::require(same(pieces.messages, walked.messages) && pieces.pending == walked.pending,
                "the stream fed in pieces reads as it does whole");

  for (const Message& m : walked.messages) {
    fuzz::require(m.tooLong ? m.text.empty() && m.length > limit : m.text.size() == m.length,
                  "a message is its length's bytes, or skipped when longer than the limit");
    std::optional<nlohmann::json> j = m.tooLong ? std::nullopt : bridge::parseMessage(m.text);
    if (!j) continue;
    bridge::FrameReader again(UINT32_MAX);
    again.feed(bridge::frame(*j));
    std::optional<Message> back = again.next();
    fuzz::require(back && !again.pending() && bridge::parseMessage(back->text) == j,
                  "a message framed again reads back the same");
  }
  return 0;
}
