// The bridge's framing on any byte stream: what a reader makes of the stream fed in pieces equals
// what it makes of it whole and what a plain walk over the stream finds, and every message that
// reads back as JSON frames again to the same message. Input: one byte choosing the reader's
// limit and how the stream is cut, then the stream.
#include <cstdint>
#include <string_view>

#include "platform/linux/bridge/native_messages.h"
#include "tests/fuzz/framing_checks.h"
#include "tests/fuzz/fuzz_checks.h"

using fuzz::Message;
using fuzz::Read;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t limits[] = {0, 7, 300, bridge::kMaxMessageBytes};
  const uint32_t limit = limits[data[0] & 3];
  const std::string_view stream = fuzz::text(data + 1, size - 1);

  const Read once = fuzz::readWhole(stream, limit);
  const Read pieces = fuzz::feedInPieces(stream, limit, data[0]);
  const Read walked = fuzz::walk(stream, limit);
  fuzz::require(fuzz::same(once.messages, walked.messages) && once.pending == walked.pending,
                "the stream fed whole reads as its messages one after the other");
  fuzz::require(fuzz::same(pieces.messages, walked.messages) && pieces.pending == walked.pending,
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
