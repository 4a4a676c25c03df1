#pragma once
// What the framing harnesses share: a stream read by os::FrameReader whole, in pieces as reads of
// a socket come, and by a plain walk over it.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/json_frames.h"

namespace fuzz {

using Message = os::FrameReader::Message;

struct Read {
  std::vector<Message> messages;
  bool pending = false;
};

inline bool same(const std::vector<Message>& a, const std::vector<Message>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].tooLong != b[i].tooLong || a[i].length != b[i].length || a[i].text != b[i].text) return false;
  return true;
}

inline Read readWhole(std::string_view stream, uint32_t limit) {
  os::FrameReader whole(limit);
  whole.feed(stream);
  Read once;
  while (auto m = whole.next()) once.messages.push_back(std::move(*m));
  once.pending = whole.pending();
  return once;
}

// Pieces of 1 byte to `largest`, as reads of a socket or a pipe come.
inline Read feedInPieces(std::string_view stream, uint32_t limit, uint32_t seed, size_t largest = 65536) {
  os::FrameReader reader(limit);
  Read read;
  for (size_t at = 0; at < stream.size();) {
    seed = seed * 1103515245u + 12345u;
    const size_t piece = 1 + (seed >> 8) % (seed & 1 ? 7 : largest);
    reader.feed(stream.substr(at, piece));
    at += piece;
    while (auto m = reader.next()) read.messages.push_back(std::move(*m));
  }
  read.pending = reader.pending();
  return read;
}

// The messages one after the other as the stream holds them.
inline Read walk(std::string_view stream, uint32_t limit) {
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

}  // namespace fuzz
