// The statistics file: the reader on any file's bytes, and the writer's round trip. The records
// the input holds become rows the writer appends to a fresh file; the reader gives back every row
// whose fields are UTF-8, field for field, and skips the others. A row appended to the input read
// as a file reads through the host's files, as the program reads it: a few reads whatever the
// bytes, and the night's summary, read back from the end, finds what a reading from the start
// finds.
#include "app/shared/statistics.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/shared/local_time_text.h"
#include "app/shared/state.h"
#include "platform/os/date.h"
#include "platform/os/files.h"
#include "tests/fuzz/fuzz_host.h"

namespace {

// Enough rows to mix quoting across lines, few enough to keep the file small.
constexpr size_t kMostRows = 32;
// The first line, the end walked back (growing pieces), the tail, the last byte: never one read a
// line or a kilobyte.
constexpr uint64_t kMostReadsOfARow = 64;

app::StatisticsRow rowOf(const std::vector<std::string>& fields) {
  auto at = [&](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
  return {at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9)};
}

std::vector<std::string> fieldsOf(const app::StatisticsRow& r, const std::string& timestamp) {
  return {r.logType,        timestamp,   r.activity,     r.durationInSeconds,       r.quantityQuestion,
          r.quantityLogged, r.startTime, r.workAchieved, r.distractionsEncountered, r.abortReason,
          r.feedback};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::text(data, size);
  sim::SimHost& host = fuzz::freshHost();
  const std::string path = host.folders().applicationSupport + "/qvrlStats.csv";
  app::quantityCsvURL = path;

  // A file someone else wrote (or one cut off by a kill), and a row appended to it: the row,
  // taken from the input's last record so that its quoting varies, reads back as the last one.
  app::readStatisticsRows(input);
  fuzz::require(host.files().writeFile(path, input), "the file is written");
  const std::vector<std::vector<std::string>> given = app::parseCsv(input);
  const app::StatisticsRow appended = rowOf(given.empty() ? std::vector<std::string>{"fuzz"} : given.back());
  uint64_t reads = 0;
  host.files().setReadObserver([&reads](const std::string&, uint64_t) { ++reads; });
  app::addEntryInCsv(appended);
  host.files().setReadObserver(nullptr);
  fuzz::require(reads <= kMostReadsOfARow, "a row reads the file a few times, whatever it holds");
  if (std::optional<os::FileInfo> info = host.files().regularFileInfo(path)) {
    const std::vector<app::StatisticsRecord> back = app::recentStatisticsRows(
        app::statisticsFileBytes(path), info->size, [](const app::StatisticsRecord&) { return true; });
    fuzz::require(back == app::readStatisticsRows(host.files().contents(path).value_or("")),
                  "the rows read back from the end are those read from the start");
  }
  const std::vector<std::string> appendedFields = fieldsOf(appended, app::localTimeText(host.clock().now()));
  if (std::all_of(appendedFields.begin(), appendedFields.end(),
                  [](const std::string& f) { return os::isValidUtf8(f); })) {
    const std::vector<std::map<std::string, std::string>> after =
        app::readStatisticsRows(host.files().contents(path).value_or(""));
    const std::vector<std::string> header = app::parseCsv(app::kStatisticsCsvHeader).front();
    std::map<std::string, std::string> named;
    for (size_t k = 0; k < header.size(); ++k) named.emplace(header[k], appendedFields[k]);
    fuzz::require(!after.empty() && after.back() == named, "the row appended is read back last");
  }

  host.files().removeItem(path);
  fuzz::require(app::writeCsvHeaderIfMissing(), "the header is written");
  const std::vector<std::string> header = app::parseCsv(app::kStatisticsCsvHeader).front();
  const std::string timestamp = app::localTimeText(host.clock().now());
  std::vector<std::map<std::string, std::string>> expected;
  std::vector<std::vector<std::string>> records = app::parseCsv(input);
  records.resize(std::min(records.size(), kMostRows));
  for (const std::vector<std::string>& record : records) {
    const app::StatisticsRow row = rowOf(record);
    app::addEntryInCsv(row);
    const std::vector<std::string> fields = fieldsOf(row, timestamp);
    if (!std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return os::isValidUtf8(f); })) {
      continue;
    }
    std::map<std::string, std::string> named;
    for (size_t k = 0; k < header.size(); ++k) named.emplace(header[k], fields[k]);
    expected.push_back(std::move(named));
  }
  fuzz::require(app::readStatisticsRows(host.files().contents(path).value_or("")) == expected,
                "every row written is read back as it was");
  return 0;
}
