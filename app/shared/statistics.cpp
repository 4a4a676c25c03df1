#include "app/shared/statistics.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/shared/debug_log.h"
#include "app/shared/local_time_text.h"
#include "app/shared/state.h"
#include "platform/os/files.h"
#include "platform/os/host.h"

namespace app {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr size_t kPiece = 64 * 1024;

void print(std::string_view line) { os::Host::current().console().print(line); }

size_t headerFieldCount() {
  static const size_t count = parseCsv(kStatisticsCsvHeader).front().size();
  return count;
}

// The first line, a byte-order mark that another program put in front left out; nullopt when it
// cannot be read.
std::optional<std::string> firstLineOf(const CsvBytes& bytes, uint64_t size) {
  std::string line;
  for (uint64_t at = 0; at < size && line.size() <= kMaxCsvRecordBytes;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(size - at, at == 0 ? 4096 : kPiece));
    std::optional<std::string> piece = bytes(at, want);
    if (!piece) return std::nullopt;
    if (piece->empty()) break;
    const size_t lf = piece->find('\n');
    line.append(*piece, 0, lf);
    if (lf != std::string::npos) break;
    at += piece->size();
  }
  if (std::string_view(line).substr(0, 3) == kByteOrderMark) line.erase(0, 3);
  return line;
}

bool isHeader(std::string_view firstLine) {
  const std::vector<std::vector<std::string>> names = parseCsv(firstLine);
  return !names.empty() && names.front() == parseCsv(kStatisticsCsvHeader).front();
}

// Feeds [from, to) to the reader a piece at a time.
bool feedRange(const CsvBytes& bytes, uint64_t from, uint64_t to, CsvReader& reader) {
  while (from < to) {
    std::optional<std::string> piece =
        bytes(from, static_cast<size_t>(std::min<uint64_t>(kPiece, to - from)));
    if (!piece) return false;
    if (piece->empty()) break;
    reader.feed(*piece);
    from += piece->size();
  }
  return true;
}

std::string rowText(const StatisticsRow& fields, const std::string& timestamp) {
  std::string row = csvField(fields.logType);
  for (const std::string* field :
       {&timestamp, &fields.activity, &fields.durationInSeconds, &fields.quantityQuestion,
        &fields.quantityLogged, &fields.startTime, &fields.workAchieved, &fields.distractionsEncountered,
        &fields.abortReason, &fields.feedback}) {
    row += ',';
    row += csvField(*field);
  }
  row += '\n';
  return row;
}

// A reading of RFC 4180 from a record's start, line by line: whether a quoted field is still open
// at the end, and how many lines break the grammar (text after a closing quote), each read on
// from its end as a lenient reader does.
struct StrictEnd {
  bool open = false;
  size_t malformed = 0;
};
StrictEnd strictEnd(std::string_view text) {
  StrictEnd end;
  for (size_t begin = 0; begin < text.size();) {
    const size_t lf = text.find('\n', begin);
    const size_t next = lf == std::string_view::npos ? text.size() : lf + 1;
    std::string_view line = text.substr(begin, (lf == std::string_view::npos ? text.size() : lf) - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const CsvLineScan scan = scanCsvLine(line);
    const CsvLineScan::End how = end.open ? scan.asContinuation : scan.asStart;
    if (how == CsvLineScan::End::malformed) ++end.malformed;
    end.open = how == CsvLineScan::End::open;
    begin = next;
  }
  return end;
}

// What goes in front of `row` so that it starts a line of its own and reads back as the last
// record, for the program's reader as the read-back reads (the header's number of fields) and for
// any reader of RFC 4180 (a spreadsheet's, Python's), the rows the program read there before kept:
// a line feed after a last line left without one; a closing quote where a quoted field is still
// open at the end (a row cut off by a kill or a full disk, another program's stray quote); and
// where the two readers pair the lines before it differently, a line of one quoted space, which
// either reads as a record of its own that no row takes in. Only the file's end is read for it.
std::optional<std::string> prefixFor(const CsvBytes& bytes, uint64_t size, const std::string& row) {
  std::optional<uint64_t> start = csvRecordStartAtOrBefore(bytes, size);
  if (!start) return std::nullopt;
  std::optional<std::string> tail = bytes(*start, static_cast<size_t>(size - *start));
  // The last byte, also when the last line is one too long to be read back.
  std::optional<std::string> last = size == 0 ? std::string() : bytes(size - 1, 1);
  if (!tail || !last) return std::nullopt;
  const std::string lineEnd = !last->empty() && last->back() != '\n' ? "\n" : "";
  const std::vector<std::string> rowFields = parseCsv(row).back();
  const auto rowsOf = [](const std::string& text, bool& open) {
    std::vector<std::vector<std::string>> rows;
    CsvReader reader(
        [&](CsvReader::Record&& r) {
          if (r.size() == headerFieldCount()) rows.push_back(std::move(r));
        },
        headerFieldCount());
    reader.feed(text);
    open = reader.insideQuote();
    reader.finish();
    return rows;
  };
  bool openBefore = false;
  const std::vector<std::vector<std::string>> before = rowsOf(*tail, openBefore);
  // The rows read there before, then the row, and nothing left open after it: the next row,
  // appended without this look, would go in.
  const auto readsBack = [&](const std::string& prefix) {
    bool open = false;
    std::vector<std::vector<std::string>> after = rowsOf(*tail + prefix + row, open);
    if (open || after.empty() || after.back() != rowFields) return false;
    after.pop_back();
    size_t kept = 0;
    for (const std::vector<std::string>& r : after)
      if (kept < before.size() && r == before[kept]) ++kept;
    return kept == before.size();
  };
  const StrictEnd strayBefore = strictEnd(*tail);
  const std::string close = "\"\n";
  const std::string apart = "\" \"\n";
  // Kept to the grammar where some prefix can, else at least nothing left open.
  for (const bool grammar : {true, false})
    for (const std::string& prefix : {lineEnd, close, lineEnd + apart, close + apart}) {
      const StrictEnd end = strictEnd(*tail + prefix);
      if (!end.open && (!grammar || end.malformed == strayBefore.malformed) && readsBack(prefix))
        return prefix;
    }
  return lineEnd;
}

void dropRow(const std::string& error) {
  print(error);
  addLogOnce(statisticsProblemSaid, "The statistics file cannot take rows (" + error +
                                        "); it is left as it is and rows are dropped");
}

void failedWrite(const std::string& error) {
  print("error creating file");
  addLogOnce(statisticsProblemSaid, "The statistics file cannot take rows (" + error + "); rows are dropped");
  statisticsAppendedUpTo.reset();
}

// The file as this row left it, so that the next one need not read it back.
void wrote(os::FileSystem& files, const std::string& path, const std::string& row) {
  statisticsAppendedUpTo = files.regularFileInfo(path);
  statisticsLastRowWritten = row;
  statisticsProblemSaid.clear();
}

std::string headerLine() { return std::string(kStatisticsCsvHeader) + "\n"; }

}  // namespace

std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

CsvBytes statisticsFileBytes(const std::string& path) {
  return [path](uint64_t offset, size_t length) {
    return os::Host::current().files().readRange(path, offset, length);
  };
}

void addEntryInCsv(const StatisticsRow& fields) {
  if (!os::Host::isInstalled()) return;
  if (!quantityCsvURL) {
    print("cannot read the statistics file: its location is not set");
    return;
  }
  const std::string path = *quantityCsvURL;
  os::FileSystem& files = os::Host::current().files();
  const std::string row = rowText(fields, localTimeText(os::Host::current().clock().now()));
  std::string error;
  std::optional<os::FileInfo> info = files.regularFileInfo(path, &error);
  if (!info) {
    if (files.fileExists(path)) {
      dropRow(error);
      return;
    }
    // Removed while the program runs, or never made (a full disk at the start): made again.
    if (!files.writeNewFileAtomically(path, headerLine() + row, &error)) {
      failedWrite(error);
      return;
    }
    wrote(files, path, row);
    return;
  }
  std::string prefix;
  // As this program's last row left it, the file ends with a whole row: only that row is read back.
  const std::string& last = statisticsLastRowWritten;
  const bool asLeft = statisticsAppendedUpTo == *info && info->size >= last.size() &&
                      files.readRange(path, info->size - last.size(), last.size()) == last;
  if (!asLeft) {
    const CsvBytes bytes = statisticsFileBytes(path);
    std::optional<std::string> first = firstLineOf(bytes, info->size);
    if (first && !isHeader(*first) && info->size <= kStatisticsReadBack) {
      // The reader takes the first line for the names: they go in front of whatever is there.
      // A longer file is never read whole for it: the row goes after what is there.
      std::optional<std::string> content = files.contents(path, &error);
      if (!content) {
        dropRow(error);
        return;
      }
      const std::string front = prefixFor(csvBytesOf(*content), content->size(), row).value_or("");
      if (!files.writeAtomically(path, headerLine() + *content + front + row, &error)) {
        failedWrite(error);
        return;
      }
      wrote(files, path, row);
      return;
    }
    std::optional<std::string> front = first ? prefixFor(bytes, info->size, row) : std::nullopt;
    if (!front) {
      dropRow("cannot read " + path);
      return;
    }
    prefix = *front;
  }
  if (!files.appendToExistingFile(path, prefix + row, &error)) {
    failedWrite(error);
    return;
  }
  wrote(files, path, row);
}

bool writeCsvHeaderIfMissing() {
  if (!os::Host::isInstalled() || !quantityCsvURL) return false;
  os::FileSystem& files = os::Host::current().files();
  if (files.fileExists(*quantityCsvURL)) return false;
  if (files.writeNewFileAtomically(*quantityCsvURL, headerLine())) return true;
  print("error creating file");
  return false;
}

namespace {

// Maps records to rows by the header's names, and skips what readStatisticsRows skips.
class RowMapper {
 public:
  explicit RowMapper(std::vector<std::string> header) : header_(std::move(header)) {}
  std::optional<StatisticsRecord> row(CsvReader::Record&& record) const {
    if (record.size() != header_.size()) return std::nullopt;
    // A row another program wrote in some other encoding is skipped, not the rows after it.
    if (!std::all_of(record.begin(), record.end(), [](const std::string& f) { return os::isValidUtf8(f); }))
      return std::nullopt;
    StatisticsRecord row;
    for (size_t k = 0; k < header_.size(); ++k) row.emplace(header_[k], std::move(record[k]));
    return row;
  }

 private:
  std::vector<std::string> header_;
};

struct Header {
  size_t skip = 0;  // a byte-order mark
  std::vector<std::string> names;
  // The file begins with a row of ours, its header lost (another program saved it without one):
  // the names are ours, and the first record is a row.
  bool firstIsRow = false;
};

// A record as this program writes its rows: the header's number of fields, a time stamp second.
bool isOurRow(const std::vector<std::string>& record) {
  return record.size() == headerFieldCount() && dateFromLocalTimeText(record[1]).has_value();
}

// The header: the first record, read with as many fields as the first line holds.
std::optional<Header> headerOf(const CsvBytes& bytes, uint64_t size) {
  std::optional<std::string> head = bytes(0, static_cast<size_t>(std::min<uint64_t>(size, 3)));
  std::optional<std::string> first = firstLineOf(bytes, size);
  if (!head || !first) return std::nullopt;
  const std::vector<std::vector<std::string>> names = parseCsv(*first);
  if (names.empty()) return std::nullopt;
  Header header;
  header.skip = *head == kByteOrderMark ? 3 : 0;
  bool found = false;
  CsvReader reader(
      [&](CsvReader::Record&& r) {
        if (!found) header.names = std::move(r);
        found = true;
      },
      names.front().size());
  for (uint64_t at = header.skip; !found && at < size && at - header.skip <= kMaxCsvRecordBytes;) {
    std::optional<std::string> piece = bytes(at, static_cast<size_t>(std::min<uint64_t>(kPiece, size - at)));
    if (!piece) return std::nullopt;
    if (piece->empty()) break;
    reader.feed(*piece);
    at += piece->size();
  }
  if (!found) reader.finish();
  if (!found) return std::nullopt;
  if (isOurRow(header.names)) {
    header.names = parseCsv(kStatisticsCsvHeader).front();
    header.firstIsRow = true;
  }
  return header;
}

}  // namespace

std::vector<StatisticsRecord> readStatisticsRows(std::string_view text) {
  std::vector<StatisticsRecord> rows;
  const CsvBytes bytes = csvBytesOf(text);
  std::optional<Header> header = headerOf(bytes, text.size());
  if (!header) return rows;
  const RowMapper mapper(header->names);
  bool first = !header->firstIsRow;
  CsvReader reader(
      [&](CsvReader::Record&& r) {
        if (first) {
          first = false;
          return;
        }
        if (std::optional<StatisticsRecord> row = mapper.row(std::move(r))) rows.push_back(std::move(*row));
      },
      header->names.size());
  reader.feed(text.substr(header->skip));
  reader.finish();
  return rows;
}

// Stretches of the file from its end backwards, each begun at a record start, to the bound. The
// file is in the order rows were written, not in time order (a clock set back stamps a later row
// earlier), so no stamp ends the reading.
std::vector<StatisticsRecord> recentStatisticsRows(const CsvBytes& bytes, uint64_t size,
                                                   const std::function<bool(const StatisticsRecord&)>& keep) {
  std::vector<StatisticsRecord> kept;
  std::optional<Header> header = headerOf(bytes, size);
  if (!header) return kept;
  const RowMapper mapper(header->names);
  uint64_t to = size;
  for (uint64_t stretch = 16 * 1024; to > header->skip && size - to < kStatisticsReadBack;
       stretch = std::min<uint64_t>(stretch * 2, 1u << 20)) {
    std::optional<uint64_t> from = csvRecordStartAtOrBefore(bytes, to > stretch ? to - stretch : 0);
    // Before a line too long to be a row nothing is read.
    if (!from || *from >= to) break;
    const bool atHeader = *from == 0;
    std::vector<CsvReader::Record> records;
    CsvReader reader([&](CsvReader::Record&& r) { records.push_back(std::move(r)); }, header->names.size());
    if (!feedRange(bytes, atHeader ? header->skip : *from, to, reader)) break;
    reader.finish();
    std::vector<StatisticsRecord> here;
    for (size_t i = atHeader && !header->firstIsRow ? 1 : 0; i < records.size(); ++i) {
      std::optional<StatisticsRecord> row = mapper.row(std::move(records[i]));
      if (row && keep(*row)) here.push_back(std::move(*row));
    }
    kept.insert(kept.begin(), std::make_move_iterator(here.begin()), std::make_move_iterator(here.end()));
    if (atHeader) break;
    to = *from;
  }
  return kept;
}

}  // namespace app
