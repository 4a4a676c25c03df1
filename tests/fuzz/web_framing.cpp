// The web channel's framing on any byte stream (os::FrameReader and os::parseMessage at the
// channel's limit): read whole, in reads of up to 64 KiB as the channel takes them, and by a plain
// walk, the stream gives the same messages; what reads as a message is an object with a string
// "type", a text refused says why (too deep when it is nested past the limit), and a message
// framed again reads back the same. Each message is then read as the program and the helper read
// them (platform/desktop/web_protocol.h): a record read from it is one direction's only, and
// written again reads back the same. Input: one byte choosing the reader's limit and how the
// stream is cut, then the stream.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop/web_protocol.h"
#include "platform/os/json_frames.h"
#include "platform/os/value.h"
#include "tests/fuzz/framing_checks.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

namespace web = desktop::web;

// What the record read from a message writes as reads back as that record.
template <class Direction, class Read>
void requireReadsBack(const std::optional<Direction>& record, Read read) {
  if (!record) return;
  fuzz::require(read(web::write(*record)) == record, "a record written reads back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint32_t limits[] = {0, 9, 300, desktop::kMaxWebChannelMessageBytes};
  const uint32_t limit = limits[data[0] & 3];
  const std::string_view stream = fuzz::text(data + 1, size - 1);

  const fuzz::Read once = fuzz::readWhole(stream, limit);
  const fuzz::Read pieces = fuzz::feedInPieces(stream, limit, data[0], 65536);
  const fuzz::Read walked = fuzz::walk(stream, limit);
  fuzz::require(fuzz::same(once.messages, walked.messages) && once.pending == walked.pending,
                "the stream fed whole reads as its messages one after the other");
  fuzz::require(fuzz::same(pieces.messages, walked.messages) && pieces.pending == walked.pending,
                "the stream read as the channel reads it reads as it does whole");

  for (const fuzz::Message& m : walked.messages) {
    if (m.tooLong) continue;
    std::string error;
    std::optional<nlohmann::json> j = os::parseMessage(m.text, &error);
    if (!j) {
      fuzz::require(!error.empty(), "a refused message says why");
      fuzz::require(os::jsonNestingWithinLimit(m.text) || error == os::kTooDeepText,
                    "a message nested past the limit is refused as too deep");
      continue;
    }
    auto type = j->find("type");
    fuzz::require(j->is_object() && type != j->end() && type->is_string(),
                  "a message is an object with a string type");
    os::FrameReader again(UINT32_MAX);
    again.feed(os::frame(*j));
    std::optional<fuzz::Message> back = again.next();
    fuzz::require(back && !again.pending() && os::parseMessage(back->text) == j,
                  "a message framed again reads back the same");

    const std::optional<web::ToHelper> asked = web::readToHelper(*j);
    const std::optional<web::ToProgram> told = web::readToProgram(*j);
    fuzz::require(!(asked && told), "a message is of one direction's kinds at most");
    requireReadsBack(asked, [](const nlohmann::json& m) { return web::readToHelper(m); });
    requireReadsBack(told, [](const nlohmann::json& m) { return web::readToProgram(m); });
  }
  return 0;
}
