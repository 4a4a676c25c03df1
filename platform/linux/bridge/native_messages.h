#pragma once
// The bridge's messages, on both legs (browser <-> host over stdio, host <-> program over the
// Unix socket), framed as platform/os/json_frames.h has it. No message is longer than
// kMaxMessageBytes, but for what a browser sends its host (kMaxBrowserMessageBytes); a longer one
// is read past unseen, so the stream stays in step.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/os/json_frames.h"

namespace bridge {

inline constexpr uint32_t kMaxMessageBytes = 1024 * 1024;
// A browser takes at most 1 MB from its host but may send far more; Chromium holds addresses of
// up to 2 MB, and its report of one fits here whole.
inline constexpr uint32_t kMaxBrowserMessageBytes = 8 * 1024 * 1024;

using os::frame;
using os::parseMessage;

// A reader of the bridge's own limit unless told another.
class FrameReader : public os::FrameReader {
 public:
  explicit FrameReader(uint32_t maxBytes = kMaxMessageBytes) : os::FrameReader(maxBytes) {}
};

// {"type":"error","error":text}
nlohmann::json errorMessage(const std::string& text);

}  // namespace bridge
