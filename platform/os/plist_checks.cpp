#include "platform/os/plist_checks.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/os/plist.h"
#include "platform/os/value.h"

namespace os {

bool xmlNestingWithinLimit(std::string_view x) {
  constexpr auto npos = std::string_view::npos;
  size_t i = 0;
  // Moves i past `end`; with `quotes`, an `end` between double quotes does not count.
  auto skipPast = [&](std::string_view end, bool quotes) {
    while (i < x.size()) {
      if (quotes && x[i] == '"') {
        const size_t q = x.find('"', i + 1);
        if (q == npos) return false;
        i = q + 1;
      } else if (x.substr(i, end.size()) == end) {
        i += end.size();
        return true;
      } else {
        ++i;
      }
    }
    return false;
  };
  int depth = 0;
  while ((i = x.find('<', i)) != npos) {
    ++i;
    const std::string_view rest = x.substr(i);
    if (rest.starts_with("!--")) {
      i += 3;
      if (!skipPast("-->", false)) return false;
      continue;
    }
    if (rest.starts_with("![CDATA[")) {
      i += 8;
      if (!skipPast("]]>", false)) return false;
      continue;
    }
    if (rest.starts_with('?')) {
      if (!skipPast("?>", true)) return false;
      continue;
    }
    const bool declaration = rest.starts_with('!');
    const size_t start = i;
    while (i < x.size() && x[i] != '>') {
      if (x[i] == '<' || (declaration && x[i] == '[')) return false;
      if (x[i] == '"') {
        const size_t q = x.find('"', i + 1);
        if (q == npos) return false;
        i = q;
      }
      ++i;
    }
    if (i >= x.size()) return false;
    std::string_view tag = x.substr(start, i - start);
    ++i;
    if (declaration) continue;
    const bool empty = tag.ends_with('/');
    const bool closing = tag.starts_with('/');
    if (closing) tag.remove_prefix(1);
    const std::string_view name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
    if (name != "array" && name != "dict") continue;
    if (closing) {
      if (!empty && --depth < 0) return false;
    } else if (depth + 1 > kMaxNestingDepth) {
      return false;  // an empty one is a level too
    } else if (!empty) {
      ++depth;
    }
  }
  return true;
}

bool binaryIsSafe(std::string_view b) {
  constexpr size_t kTrailer = 32;
  if (b.size() < 8 + kTrailer) return false;
  const size_t end = b.size() - kTrailer;
  auto byteAt = [&](size_t i) { return static_cast<uint8_t>(b[i]); };
  auto readBe = [&](uint64_t off, size_t n, uint64_t& out) {
    if (n == 0 || n > 8 || off > b.size() || b.size() - off < n) return false;
    out = 0;
    for (size_t k = 0; k < n; ++k) out = (out << 8) | byteAt(static_cast<size_t>(off + k));
    return true;
  };
  const size_t offsetSize = byteAt(end + 6), refSize = byteAt(end + 7);
  uint64_t count = 0, table = 0, top = 0;
  if (!readBe(end + 8, 8, count) || !readBe(end + 16, 8, top) || !readBe(end + 24, 8, table)) return false;
  if (offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8) return false;
  if (table > end || count > (end - table) / offsetSize || top >= count) return false;

  auto objectAt = [&](uint64_t index, uint64_t& off) {
    return index < count && readBe(table + index * offsetSize, offsetSize, off) && off < end;
  };
  // An object's length: the marker's low nibble, or an integer object right after it.
  auto lengthOf = [&](uint64_t& pos, uint8_t marker, uint64_t& length) {
    if ((marker & 0x0F) != 0x0F) {
      length = marker & 0x0F;
      return true;
    }
    if (pos >= end || (byteAt(pos) >> 4) != 0x1) return false;
    size_t n = size_t{1} << (byteAt(pos) & 0x0F);
    if (!readBe(pos + 1, n, length)) return false;
    pos += 1 + n;
    return true;
  };
  // A container's references (a dictionary's keys, then its values): where they start and how
  // many. False for an object that refers to nothing, or a container that does not fit.
  auto referencesOf = [&](uint64_t index, uint64_t& pos, uint64_t& refs, bool& broken) {
    uint64_t off = 0;
    broken = !objectAt(index, off);
    if (broken) return false;
    const uint8_t marker = byteAt(off), type = marker >> 4;
    if (type < 0xA || type > 0xD) return false;
    pos = off + 1;
    uint64_t members = 0;
    broken = !lengthOf(pos, marker, members) || pos > end || members > (end - pos) / refSize;
    if (broken || (type == 0xD && members > (end - pos) / refSize / 2)) {
      broken = true;
      return false;
    }
    refs = type == 0xD ? members * 2 : members;
    return true;
  };
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t pos = 0, refs = 0;
    bool broken = false;
    const bool container = referencesOf(i, pos, refs, broken);
    if (broken) return false;
    uint64_t off = 0;
    if (!container || !objectAt(i, off) || (byteAt(off) >> 4) != 0xD) continue;
    for (uint64_t k = 0; k < refs / 2; ++k) {
      uint64_t ref = 0, keyOff = 0, length = 0;
      if (!readBe(pos + k * refSize, refSize, ref) || !objectAt(ref, keyOff)) return false;
      const uint8_t keyMarker = byteAt(keyOff);
      const uint8_t type = keyMarker >> 4;
      if (type != 0x5 && type != 0x6) continue;  // not a string: libplist refuses it itself
      uint64_t text = keyOff + 1;
      if (!lengthOf(text, keyMarker, length) || text > end || length > end) return false;
      const uint64_t unit = type == 0x6 ? 2 : 1;
      if (length * unit > end - text) return false;
      for (uint64_t j = 0; j < length; ++j) {
        bool nul = true;
        for (uint64_t u = 0; u < unit; ++u) nul = nul && byteAt(text + j * unit + u) == 0;
        if (nul) return false;
      }
    }
  }

  // Depth-first from the top object, with an explicit stack of the open containers. Each object's
  // height (containers on its deepest path down) and unfolded size are kept once known.
  enum : uint8_t { kUnseen, kOpen, kDone };
  std::vector<uint8_t> state(count, kUnseen);
  std::vector<uint16_t> height(count, 0);
  std::vector<uint64_t> size(count, 0);
  struct Frame {
    uint64_t index, pos, refs, next;
  };
  std::vector<Frame> path;
  // Enters `index` below the path; false when that breaks a limit or the structure.
  auto enter = [&](uint64_t index) {
    if (state[index] == kOpen) return false;  // a cycle: nesting without end
    if (state[index] == kDone) return path.size() + height[index] <= static_cast<size_t>(kMaxNestingDepth);
    uint64_t pos = 0, refs = 0;
    bool broken = false;
    if (!referencesOf(index, pos, refs, broken)) {
      if (broken) return false;
      state[index] = kDone;
      size[index] = 1;
      return true;
    }
    if (path.size() >= static_cast<size_t>(kMaxNestingDepth)) return false;
    state[index] = kOpen;
    size[index] = 1;
    path.push_back({index, pos, refs, 0});
    return true;
  };
  // A finished child's height and size go into its parent's.
  auto fold = [&](uint64_t parent, uint64_t child) {
    height[parent] = std::max(height[parent], height[child]);
    size[parent] = std::min(size[parent] + size[child], kMaxPlistObjects + 1);
    return size[parent] <= kMaxPlistObjects;
  };
  if (!enter(top)) return false;
  while (!path.empty()) {
    Frame& f = path.back();
    if (f.next == f.refs) {
      const uint64_t done = f.index;
      ++height[done];  // itself, above its deepest child
      state[done] = kDone;
      path.pop_back();
      if (!path.empty() && !fold(path.back().index, done)) return false;
      continue;
    }
    uint64_t child = 0;
    if (!readBe(f.pos + f.next * refSize, refSize, child) || child >= count) return false;
    ++f.next;
    const uint64_t parent = f.index;  // f goes when enter() opens the child
    if (!enter(child)) return false;
    if (state[child] == kDone && !fold(parent, child)) return false;
  }
  return true;
}

}  // namespace os
