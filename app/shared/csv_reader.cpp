#include "app/shared/csv_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace app {

namespace {

using End = CsvLineScan::End;

// The line without its line feed, and without a CR just before that line feed.
std::string_view bodyOf(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\n') {
    raw.remove_suffix(1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  }
  return raw;
}

// One reading of a line's quotes and separators, from a given start.
struct LineMachine {
  bool quoted;
  bool fieldStart;
  bool text;
  bool closed = false;  // just after a quoted field's closing quote
  bool malformed = false;
  uint32_t commas = 0;

  void run(std::string_view s) {
    for (size_t i = 0; i < s.size() && !malformed; ++i) {
      if (quoted) {
        i = s.find('"', i);
        if (i == std::string_view::npos) return;
        if (i + 1 < s.size() && s[i + 1] == '"') {
          ++i;
        } else {
          quoted = false;
          closed = true;
        }
        continue;
      }
      const char c = s[i];
      if (closed) {
        if (c != ',') {
          malformed = true;
          return;
        }
        closed = false;
        fieldStart = true;
        ++commas;
        continue;
      }
      text = true;
      if (c == ',') {
        ++commas;
        fieldStart = true;
      } else if (c == '"' && fieldStart) {
        quoted = true;
        fieldStart = false;
      } else {
        fieldStart = false;
      }
    }
  }
  End end() const { return malformed ? End::malformed : quoted ? End::open : End::closed; }
};

// The lines of `bytes` (each with its line feed), from `begin`: [begin, end of its line).
size_t lineEnd(std::string_view bytes, size_t begin) {
  const size_t lf = bytes.find('\n', begin);
  return lf == std::string_view::npos ? bytes.size() : lf + 1;
}

}  // namespace

CsvLineScan scanCsvLine(std::string_view line) {
  CsvLineScan scan;
  if (line.find('"') == std::string_view::npos) {
    scan.asStart = End::closed;
    scan.startHasText = !line.empty();
    scan.startCommas = static_cast<uint32_t>(std::count(line.begin(), line.end(), ','));
    scan.asContinuation = End::open;
    return scan;
  }
  LineMachine start{false, true, false};
  start.run(line);
  scan.asStart = start.end();
  scan.startHasText = start.text;
  scan.startCommas = start.commas;
  LineMachine continuation{true, false, true};
  continuation.run(line);
  scan.asContinuation = continuation.end();
  scan.continuationCommas = continuation.commas;
  return scan;
}

CsvReader::CsvReader(Sink sink, size_t fieldsPerRecord)
    : sink_(std::move(sink)), fieldsPerRecord_(fieldsPerRecord) {}

void CsvReader::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t lf = bytes.find('\n');
    if (skippingLongLine_) {
      if (lf == std::string_view::npos) return;
      bytes.remove_prefix(lf + 1);
      skippingLongLine_ = false;
      continue;
    }
    if (lf == std::string_view::npos) {
      partial_.append(bytes);
      if (partial_.size() > kMaxCsvRecordBytes) {
        // No record can hold this line: whatever is open with it is dropped, and so is the line.
        partial_.clear();
        skippingLongLine_ = true;
        dropRegion();
      }
      return;
    }
    const std::string_view piece = bytes.substr(0, lf + 1);
    bytes.remove_prefix(lf + 1);
    if (partial_.empty() && piece.size() <= kMaxCsvRecordBytes) {
      line(piece);
      continue;
    }
    partial_.append(piece);
    std::string whole = std::move(partial_);
    partial_.clear();
    if (whole.size() > kMaxCsvRecordBytes) {
      dropRegion();
      continue;
    }
    line(whole);
  }
}

void CsvReader::finish() {
  if (!skippingLongLine_ && !partial_.empty()) {
    std::string last = std::move(partial_);
    partial_.clear();
    line(last);
  }
  partial_.clear();
  skippingLongLine_ = false;
  // A quote still open at the end closes nothing: every record waiting on it is dropped.
  dropRegion();
}

void CsvReader::line(std::string_view raw) {
  if (region_.size() == head_) {
    startAt(raw);
    return;
  }
  const CsvLineScan scan = scanCsvLine(bodyOf(raw));
  region_.append(raw);
  regionCommas_ += scan.continuationCommas;
  if (scan.asContinuation != End::open) {
    resolve(scan.asContinuation == End::closed);
    return;
  }
  while (region_.size() - head_ > kMaxCsvRecordBytes) dropHead();
}

void CsvReader::startAt(std::string_view raw) {
  const CsvLineScan scan = scanCsvLine(bodyOf(raw));
  if (scan.asStart == End::closed) {
    if (scan.startHasText) emit(raw);
  } else if (scan.asStart == End::open) {
    region_.assign(raw);
    head_ = 0;
    regionCommas_ = 0;
  }
}

// The quote open since the region's first line closed (or turned malformed) on its last line:
// the region's lines are tried as record starts in order, the first that makes a whole record
// takes every line up to the last, and when none does the last line starts afresh.
void CsvReader::resolve(bool chainClosed) {
  std::string region = std::move(region_);
  const std::string_view all(region);
  size_t begin = head_;
  region_.clear();
  head_ = 0;
  uint64_t after = regionCommas_;  // separators of the lines after the one tried
  for (bool head = true;; head = false) {
    const size_t end = lineEnd(all, begin);
    if (end == all.size()) break;
    const std::string_view raw = all.substr(begin, end - begin);
    const CsvLineScan scan = scanCsvLine(bodyOf(raw));
    if (!head) after -= scan.continuationCommas;
    if (scan.asStart == End::closed) {
      if (scan.startHasText) emit(raw);
    } else if (scan.asStart == End::open && chainClosed &&
               (fieldsPerRecord_ == 0 || scan.startCommas + after + 1 == fieldsPerRecord_)) {
      emit(all.substr(begin));
      return;
    }
    begin = end;
  }
  startAt(all.substr(begin));
}

// The region's first record would be too long: the lines after it are tried as starts until one
// opens a quote of its own and heads what is left.
void CsvReader::dropHead() {
  const std::string_view all(region_);
  uint64_t after = regionCommas_;
  for (size_t begin = lineEnd(all, head_); begin < all.size();) {
    const size_t end = lineEnd(all, begin);
    const std::string_view raw = all.substr(begin, end - begin);
    const CsvLineScan scan = scanCsvLine(bodyOf(raw));
    after -= scan.continuationCommas;
    if (scan.asStart == End::open) {
      head_ = begin;
      regionCommas_ = after;
      if (head_ > region_.size() / 2) {
        region_.erase(0, head_);
        head_ = 0;
      }
      return;
    }
    if (scan.asStart == End::closed && scan.startHasText) emit(raw);
    begin = end;
  }
  region_.clear();
  head_ = 0;
}

// Nothing that is open can close any more: the region's lines count only as records of their own.
void CsvReader::dropRegion() {
  const std::string region = std::move(region_);
  const std::string_view all(region);
  const size_t first = head_;
  region_.clear();
  head_ = 0;
  for (size_t begin = lineEnd(all, first); begin < all.size();) {
    const size_t end = lineEnd(all, begin);
    const std::string_view raw = all.substr(begin, end - begin);
    const CsvLineScan scan = scanCsvLine(bodyOf(raw));
    if (scan.asStart == End::closed && scan.startHasText) emit(raw);
    begin = end;
  }
}

// The fields of whole lines known to make one record.
void CsvReader::emit(std::string_view recordBytes) {
  const std::string_view body = bodyOf(recordBytes);
  Record fields;
  if (body.find('"') == std::string_view::npos) {
    for (size_t begin = 0;;) {
      const size_t comma = body.find(',', begin);
      fields.emplace_back(
          body.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin));
      if (comma == std::string_view::npos) break;
      begin = comma + 1;
    }
    sink_(std::move(fields));
    return;
  }
  std::string field;
  bool quoted = false;
  bool fieldStart = true;
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < body.size() && body[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
      fieldStart = true;
    } else if (c == '"' && fieldStart) {
      quoted = true;
      fieldStart = false;
    } else {
      field += c;
      fieldStart = false;
    }
  }
  fields.push_back(std::move(field));
  sink_(std::move(fields));
}

CsvBytes csvBytesOf(std::string_view text) {
  return [text](uint64_t offset, size_t length) -> std::optional<std::string> {
    if (offset >= text.size()) return std::string();
    return std::string(text.substr(static_cast<size_t>(offset), length));
  };
}

namespace {

// The bytes [floor, end) of a text, read from `end` back in pieces that grow as the walk asks for
// more (most of what is sought lies near the end), each byte once. `failed` once a read fails or
// comes back short.
class BackWindow {
 public:
  BackWindow(const CsvBytes& bytes, uint64_t floor, uint64_t end)
      : bytes_(bytes), floor_(floor), from_(end) {}

  uint64_t floor() const { return floor_; }
  bool failed() const { return failed_; }

  // The last `c` in [lo, hi), lo at or above the floor and hi at or below the end.
  std::optional<uint64_t> last(char c, uint64_t lo, uint64_t hi) {
    for (uint64_t top = hi; top > lo;) {
      if (from_ >= top && !reach(top - 1)) return std::nullopt;
      const uint64_t bottom = std::max(lo, from_);
      const char* base = held_.data() + (bottom - from_);
      if (const void* at = ::memrchr(base, c, static_cast<size_t>(top - bottom)))
        return bottom + static_cast<uint64_t>(static_cast<const char*>(at) - base);
      top = bottom;
    }
    return std::nullopt;
  }
  // The first `c` in [lo, hi) of what is held already.
  std::optional<uint64_t> first(char c, uint64_t lo, uint64_t hi) const {
    const char* base = held_.data() + (lo - from_);
    if (const void* at = std::memchr(base, c, static_cast<size_t>(hi - lo)))
      return lo + static_cast<uint64_t>(static_cast<const char*>(at) - base);
    return std::nullopt;
  }
  std::string_view view(uint64_t lo, uint64_t hi) const {
    return std::string_view(held_).substr(static_cast<size_t>(lo - from_), static_cast<size_t>(hi - lo));
  }

 private:
  static constexpr uint64_t kLargestPiece = 256 * 1024;

  // Reads back until `at` is held.
  bool reach(uint64_t at) {
    while (from_ > at && !failed_) {
      const uint64_t want = std::min(std::max(from_ - at, piece_), from_ - floor_);
      const uint64_t begin = from_ - want;
      std::optional<std::string> got = bytes_(begin, static_cast<size_t>(want));
      if (!got || got->size() != want) {
        failed_ = true;
        break;
      }
      held_.insert(0, *got);
      from_ = begin;
      piece_ = std::min(piece_ * 4, kLargestPiece);
    }
    return !failed_;
  }

  const CsvBytes& bytes_;
  uint64_t floor_;
  uint64_t from_;  // held_ is [from_, the end it was made with)
  std::string held_;
  uint64_t piece_ = 4096;
  bool failed_ = false;
};

// The start of the line after the one that holds `pos`, or the end of the bytes; nullopt when
// that lies farther than the look-behind ahead or the bytes cannot be read.
std::optional<uint64_t> nextLineStart(const CsvBytes& bytes, uint64_t pos) {
  constexpr size_t kPiece = 64 * 1024;
  for (uint64_t at = pos; at - pos < kCsvLookBehind;) {
    std::optional<std::string> got = bytes(at, kPiece);
    if (!got) return std::nullopt;
    const size_t lf = got->find('\n');
    if (lf != std::string::npos) return at + lf + 1;
    if (got->size() < kPiece) return at + got->size();
    at += got->size();
  }
  return std::nullopt;
}

}  // namespace

// A reading from the first byte has a record start at L unless some line m before it opens a
// quote that every line from m to L continues. Such an m lies less than kMaxCsvRecordBytes before
// L (a longer record is dropped) and holds a quote; a line whose quote would close a quote opened
// earlier ends every such run. So the walk goes back from quote to quote, never below the
// look-behind: lines that each both open and close a quote chain back without end, and their
// pairing is then taken to start at the farthest of them the walk reached.
std::optional<uint64_t> csvRecordStartAtOrBefore(const CsvBytes& bytes, uint64_t pos) {
  const uint64_t floor = pos > kCsvLookBehind ? pos - kCsvLookBehind : 0;
  // One byte below the floor says whether a line begins at it.
  BackWindow held(bytes, floor > 0 ? floor - 1 : 0, pos);
  std::optional<uint64_t> lf = held.last('\n', held.floor(), pos);
  if (held.failed()) return std::nullopt;
  // A line that began before the floor is longer than any record: a reading from the start drops
  // it whole, and one from the line after it agrees.
  if (!lf && floor > 0) return nextLineStart(bytes, pos);
  uint64_t candidate = lf ? *lf + 1 : 0;
  for (;;) {
    if (candidate == 0) return 0;
    const uint64_t low = std::max(floor, candidate > kMaxCsvRecordBytes ? candidate - kMaxCsvRecordBytes : 0);
    uint64_t end = candidate;
    bool movedBack = false;
    while (!movedBack) {
      std::optional<uint64_t> quote = held.last('"', low, end);
      if (held.failed()) return std::nullopt;
      if (!quote) return candidate;
      // The quote's line; one that begins below `low` cannot hold a record open to here.
      std::optional<uint64_t> quoteLf = held.last('\n', low > 0 ? low - 1 : 0, *quote);
      if (held.failed()) return std::nullopt;
      const uint64_t begin = quoteLf ? *quoteLf + 1 : 0;
      if (begin < low) return candidate;
      std::optional<uint64_t> close = held.first('\n', *quote, end);
      if (!close) return std::nullopt;
      const CsvLineScan scan = scanCsvLine(bodyOf(held.view(begin, *close + 1)));
      if (scan.asStart == End::open) {
        candidate = begin;
        movedBack = true;
      } else if (scan.asContinuation != End::open) {
        return candidate;
      } else {
        end = begin;
      }
    }
  }
}

std::vector<std::vector<std::string>> parseCsv(std::string_view text, size_t fieldsPerRecord) {
  std::vector<std::vector<std::string>> records;
  CsvReader reader([&records](CsvReader::Record&& r) { records.push_back(std::move(r)); }, fieldsPerRecord);
  reader.feed(text);
  reader.finish();
  return records;
}

}  // namespace app
