#include "app/shared/statistics.h"

#include <algorithm>
#include <optional>

#include "app/shared/local_time_text.h"
#include "app/shared/state.h"
#include "platform/os/files.h"
#include "platform/os/host.h"

namespace app {

namespace {
void print(std::string_view line) { os::Host::current().console().print(line); }
std::vector<std::vector<std::string>> parseRecords(std::string_view text, size_t fieldsPerRecord,
                                                   bool* openAtEnd);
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

namespace {
// A byte-order mark that another program put in front does not belong to the first name.
std::string_view withoutByteOrderMark(std::string_view text) {
  return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

// The first line holds the header's names (a byte-order mark and quoting aside).
bool startsWithHeader(std::string_view text) {
  text = withoutByteOrderMark(text);
  const std::vector<std::vector<std::string>> first = parseCsv(text.substr(0, text.find('\n')));
  return !first.empty() && first.front() == parseCsv(kStatisticsCsvHeader).front();
}
}  // namespace

void addEntryInCsv(const StatisticsRow& fields) {
  if (!os::Host::isInstalled()) return;
  if (!quantityCsvURL) {
    print("cannot read the statistics file: its location is not set");
    return;
  }
  const std::string path = *quantityCsvURL;
  os::FileSystem& files = os::Host::current().files();
  std::string error;
  // Bytes, not text: an old row another program spoiled must not stop the new ones.
  std::optional<std::string> content = files.contents(path, &error);
  if (!content) {
    print(error);
    return;
  }
  const std::string timestamp = localTimeText(os::Host::current().clock().now());
  // A last line left open by another program would swallow the row.
  std::string row = !content->empty() && content->back() != '\n' ? "\n" : "";
  row += csvField(fields.logType);
  for (const std::string* field :
       {&timestamp, &fields.activity, &fields.durationInSeconds, &fields.quantityQuestion,
        &fields.quantityLogged, &fields.startTime, &fields.workAchieved, &fields.distractionsEncountered,
        &fields.abortReason, &fields.feedback}) {
    row += ',';
    row += csvField(*field);
  }
  row += '\n';
  // A row cut off inside a quoted field (a kill during an append) can take the new row into its
  // quote; the quote is then closed first, so the cut row is lost and the new one is not.
  bool open = false;
  parseRecords(*content, 0, &open);
  if (open) {
    const size_t fieldCount = parseCsv(kStatisticsCsvHeader).front().size();
    const std::vector<std::vector<std::string>> records = parseCsv(*content + row, fieldCount);
    if (records.empty() || records.back() != parseCsv(row).back()) row = "\"\n" + row;
  }
  if (startsWithHeader(*content)) {
    if (!files.appendToExistingFile(path, row)) print("error creating file");
    return;
  }
  // The reader takes the first line for the names: they go in front of whatever is there.
  if (!files.writeAtomically(path, std::string(kStatisticsCsvHeader) + "\n" + *content + row)) {
    print("error creating file");
  }
}

bool writeCsvHeaderIfMissing() {
  if (!os::Host::isInstalled() || !quantityCsvURL) return false;
  os::FileSystem& files = os::Host::current().files();
  if (files.fileExists(*quantityCsvURL)) return false;
  if (files.writeAtomically(*quantityCsvURL, std::string(kStatisticsCsvHeader) + "\n")) return true;
  print("error creating file");
  return false;
}

namespace {
// `openAtEnd`, when given, tells whether the text ends inside a quoted field; then no record is
// kept, since only the state is asked for.
std::vector<std::vector<std::string>> parseRecords(std::string_view text, size_t fieldsPerRecord,
                                                   bool* openAtEnd) {
  const bool keep = openAtEnd == nullptr;
  if (openAtEnd) *openAtEnd = false;
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;       // inside a quoted field
  bool closed = false;       // just after a quoted field's closing quote
  bool lineHasText = false;  // anything, even an empty quoted field, makes a record
  bool fieldEmpty = true;    // what `field` would hold, also when nothing is kept
  size_t recordStart = 0;
  auto clear = [&] {
    fields.clear();
    field.clear();
    quoted = closed = lineHasText = false;
    fieldEmpty = true;
  };
  auto endRecord = [&](size_t next) {
    if (lineHasText && keep) {
      fields.push_back(std::move(field));
      records.push_back(std::move(fields));
    }
    clear();
    recordStart = next;
  };
  // A malformed record is dropped and reading starts again at the line after its first, so one
  // stray quote costs one row, not the rest of the file.
  auto resync = [&]() -> size_t {
    clear();
    const size_t lf = text.find('\n', recordStart);
    recordStart = lf == std::string_view::npos ? text.size() : lf + 1;
    return recordStart;
  };
  // With a field count: a record over several lines with another count is a row cut off
  // inside a quoted field whose quote a later row closed.
  auto cutShort = [&](size_t end) {
    return fieldsPerRecord != 0 && lineHasText && fields.size() + 1 != fieldsPerRecord &&
           text.find('\n', recordStart) < end;
  };
  size_t i = 0;
  while (i < text.size() || quoted) {
    if (i >= text.size()) {
      if (openAtEnd && !*openAtEnd) *openAtEnd = true;
      i = resync();  // a quote left open to the end
      continue;
    }
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        if (keep) field += c;
        fieldEmpty = false;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        if (keep) field += '"';
        fieldEmpty = false;
        ++i;
      } else {
        quoted = false;
        closed = true;
      }
      ++i;
      continue;
    }
    const bool lineBreak = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
    if (closed && c != ',' && !lineBreak) {
      i = resync();
      continue;
    }
    closed = false;
    if (c == '\n') {
      if (cutShort(i)) {
        i = resync();
        continue;
      }
      endRecord(i + 1);
    } else if (lineBreak) {
      // the CR belongs to the line break
    } else if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
      fieldEmpty = true;
      lineHasText = true;
    } else if (c == '"' && fieldEmpty) {
      // A quote opens a field only at its start; elsewhere it is text (lenient).
      quoted = true;
      lineHasText = true;
    } else {
      if (keep) field += c;
      fieldEmpty = false;
      lineHasText = true;
    }
    ++i;
    if (i == text.size() && !quoted && cutShort(i)) i = resync();
  }
  endRecord(text.size());  // a last line without a line feed
  return records;
}
}  // namespace

std::vector<std::vector<std::string>> parseCsv(std::string_view text, size_t fieldsPerRecord) {
  return parseRecords(text, fieldsPerRecord, nullptr);
}

std::vector<std::map<std::string, std::string>> readStatisticsRows(std::string_view text) {
  text = withoutByteOrderMark(text);
  std::vector<std::map<std::string, std::string>> rows;
  const std::vector<std::vector<std::string>> names = parseCsv(text.substr(0, text.find('\n')));
  if (names.empty()) return rows;
  std::vector<std::vector<std::string>> records = parseCsv(text, names.front().size());
  if (records.empty()) return rows;
  const std::vector<std::string>& header = records.front();
  for (size_t r = 1; r < records.size(); ++r) {
    if (records[r].size() != header.size()) continue;
    // A row another program wrote in some other encoding is skipped, not the rows after it.
    if (!std::all_of(records[r].begin(), records[r].end(), [](const std::string& f) { return os::isValidUtf8(f); })) {
      continue;
    }
    std::map<std::string, std::string> row;
    for (size_t k = 0; k < header.size(); ++k) row.emplace(header[k], std::move(records[r][k]));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace app
