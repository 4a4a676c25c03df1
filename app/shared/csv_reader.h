#pragma once
// RFC 4180 records, read in one pass over any bytes: time linear in their length, memory a few
// times kMaxCsvRecordBytes at most (besides the records handed out), whatever the bytes are.
//
// Commas separate fields; a field may be quoted, and then holds commas, doubled quotes (one quote
// each), CR and LF; a record ends at an LF outside quotes (a CR just before it belongs to the line
// break) or at the end. Unquoted fields are taken as they stand; a quote elsewhere than at a
// field's start is text. Empty lines are no records.
//
// Spoiled records cost themselves, not what follows: a record with a malformed quoted field (text
// after its closing quote, no closing quote before the end), one longer than kMaxCsvRecordBytes
// and, with `fieldsPerRecord`, one over several lines with another number of fields (a row cut
// off inside a quoted field whose quote a later row closed) is dropped, and reading starts again
// at the line after its first.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

inline constexpr size_t kMaxCsvRecordBytes = 1024 * 1024;

class CsvReader {
 public:
  using Record = std::vector<std::string>;
  // Told each record, in order, as soon as it is certain.
  using Sink = std::function<void(Record&&)>;

  explicit CsvReader(Sink sink, size_t fieldsPerRecord = 0);

  // The next bytes, in any pieces.
  void feed(std::string_view bytes);
  // The end of the bytes: the last line, and whatever was still open, are decided.
  void finish();
  // Whether what was fed, up to its last line feed, leaves a quoted field open that a later line
  // could close: a line added now would be read as part of it.
  bool insideQuote() const { return region_.size() > head_; }

 private:
  void line(std::string_view raw);
  void startAt(std::string_view raw);
  void resolve(bool chainClosed);
  void dropHead();
  void dropRegion();
  void emit(std::string_view recordBytes);

  Sink sink_;
  size_t fieldsPerRecord_;
  std::string partial_;  // the line being fed, up to its line feed
  bool skippingLongLine_ = false;
  // From the first line of a record whose quote is still open (at head_) up to the last complete
  // line; every line after that first one continues its quoted field.
  std::string region_;
  size_t head_ = 0;
  uint64_t regionCommas_ = 0;  // field separators of the continuing lines
};

// Up to `length` bytes of some text from `offset` (fewer at its end); nullopt when they cannot be read.
using CsvBytes = std::function<std::optional<std::string>(uint64_t offset, size_t length)>;
CsvBytes csvBytesOf(std::string_view text);

// How far back from a place csvRecordStartAtOrBefore reads, whatever the bytes.
inline constexpr uint64_t kCsvLookBehind = 2 * kMaxCsvRecordBytes;

// A line start at or before `pos` from which a CsvReader gives exactly the records that a reading
// from the first byte gives from there on: no quote opened before it can still be open there. It
// reads back only as far as that takes (to the nearest line with a quote that closes whatever came
// before, at most about kMaxCsvRecordBytes in text without one), in a few reads, and never more
// than kCsvLookBehind: where lines that each both close and open a quote chain back farther, the
// one the walk reached last counts as a record's start, and a reading from the first byte may pair
// those lines the other way. When the line that holds `pos` began more than kCsvLookBehind before
// it (too long for a record, so a reading drops it), the start of the line after it (or the end).
// nullopt when the bytes cannot be read.
std::optional<uint64_t> csvRecordStartAtOrBefore(const CsvBytes& bytes, uint64_t pos);

// Every record of `text`.
std::vector<std::vector<std::string>> parseCsv(std::string_view text, size_t fieldsPerRecord = 0);

// How one line (without its line break) reads: from a record's start, and as the continuation of
// a quoted field left open by the line before.
struct CsvLineScan {
  enum class End : uint8_t { closed, open, malformed };
  End asStart = End::closed;
  bool startHasText = false;
  uint32_t startCommas = 0;  // field separators
  End asContinuation = End::open;
  uint32_t continuationCommas = 0;
};
CsvLineScan scanCsvLine(std::string_view line);

}  // namespace app
