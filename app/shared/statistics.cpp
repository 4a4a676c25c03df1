#include "app/shared/statistics.h"

#include <optional>

#include "app/shared/local_time_text.h"
#include "app/shared/state.h"
#include "platform/os/host.h"

namespace app {

namespace {
void print(std::string_view line) { os::Host::current().console().print(line); }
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

void addEntryInCsv(const StatisticsRow& fields) {
  if (!os::Host::isInstalled()) return;
  if (!quantityCsvURL) {
    print("cannot read the statistics file: its location is not set");
    return;
  }
  const std::string path = *quantityCsvURL;
  os::FileSystem& files = os::Host::current().files();
  std::string error;
  std::optional<std::string> content = files.utf8Contents(path, &error);
  if (!content) {
    print(error);
    return;
  }
  const std::string timestamp = localTimeText(os::Host::current().clock().now());
  std::string row = csvField(fields.logType);
  for (const std::string* field :
       {&timestamp, &fields.activity, &fields.durationInSeconds, &fields.quantityQuestion,
        &fields.quantityLogged, &fields.startTime, &fields.workAchieved, &fields.distractionsEncountered,
        &fields.abortReason, &fields.feedback}) {
    row += ',';
    row += csvField(*field);
  }
  row += '\n';
  // A last line left open by another program would swallow the row.
  if (!content->empty() && content->back() != '\n') *content += '\n';
  *content += row;
  if (!files.writeAtomically(path, *content)) print("error creating file");
}

bool writeCsvHeaderIfMissing() {
  if (!os::Host::isInstalled() || !quantityCsvURL) return false;
  os::FileSystem& files = os::Host::current().files();
  if (files.fileExists(*quantityCsvURL)) return false;
  if (files.writeAtomically(*quantityCsvURL, std::string(kStatisticsCsvHeader) + "\n")) return true;
  print("error creating file");
  return false;
}

std::vector<std::vector<std::string>> parseCsv(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;       // inside a quoted field
  bool lineHasText = false;  // anything, even an empty quoted field, makes a record
  auto endRecord = [&] {
    if (lineHasText) {
      fields.push_back(std::move(field));
      records.push_back(std::move(fields));
    }
    fields.clear();
    field.clear();
    lineHasText = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == '\n') {
      endRecord();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // belongs to the line break
    } else if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
      lineHasText = true;
    } else if (c == '"' && field.empty()) {
      // A quote opens a field only at its start; elsewhere it is text (lenient).
      quoted = true;
      lineHasText = true;
    } else {
      field += c;
      lineHasText = true;
    }
  }
  endRecord();  // a last line without a line feed; an open quote runs to the end
  return records;
}

std::vector<std::map<std::string, std::string>> readStatisticsRows(std::string_view text) {
  // A byte-order mark that another program put in front does not belong to the first name.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::vector<std::string>> records = parseCsv(text);
  std::vector<std::map<std::string, std::string>> rows;
  if (records.empty()) return rows;
  const std::vector<std::string>& header = records.front();
  for (size_t r = 1; r < records.size(); ++r) {
    if (records[r].size() != header.size()) continue;
    std::map<std::string, std::string> row;
    for (size_t k = 0; k < header.size(); ++k) row.emplace(header[k], std::move(records[r][k]));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace app
