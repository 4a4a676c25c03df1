#pragma once
// The statistics file "qvrlStats.csv" at quantityCsvURL: a header line, then one row of eleven
// fields per addEntryInCsv call, appended in call order, UTF-8, every line ended by a line feed.
//
// RFC 4180 (csv_reader.h): a field holding a comma, a double quote, CR or LF is written between
// double quotes with inner quotes doubled; every other field (a semicolon included) is written as
// it stands, so ordinary rows are plain comma-joined texts.
//
// A row is one append of its own bytes; the file is not read for it, but for its first line and
// for its end when someone else may have changed it since this program's last row (a row left open
// by another program or by a kill is closed first, so that it cannot take the new one); that end
// is never more than kCsvLookBehind, whatever the file holds. A file whose first line is not the
// header (empty, or written by someone else) is replaced atomically by the header, its old content
// and the row while it is no longer than kStatisticsReadBack; a longer one is never read whole
// for it and takes the row as any other file does. A missing file (removed while the program runs, or never
// made because the disk was full at the start) is made again by the row, whole: the header and the row, never
// over a file that appeared meanwhile. One that is there but cannot be read, or is not a regular file (a
// FIFO, a folder), is never opened in a way that waits, and is left as it is. Failures are printed on the
// console and said once in the debug log with what failed, never reported to the caller; an append that fails
// leaves the file as it was.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/shared/csv_reader.h"
#include "platform/os/date.h"

namespace app {

inline constexpr const char* kStatisticsCsvHeader =
    "Log type,Timestamp,Activity,Duration in seconds,Quantity Question,Quantity Logged,Start Time,Work "
    "achieved,Distractions encountered,Abort reason,Feedback";

// One row's fields but the time stamp, in the file's column order; a field left out is empty.
struct StatisticsRow {
  std::string logType;
  std::string activity;
  std::string durationInSeconds;
  std::string quantityQuestion;
  std::string quantityLogged;
  std::string startTime;
  std::string workAchieved;
  std::string distractionsEncountered;
  std::string abortReason;
  std::string feedback;
};

// Appends one row; the time stamp (local "yyyy-MM-dd HH:mm:ss") is the writer's own.
void addEntryInCsv(const StatisticsRow& row);

// At start-up: when nothing exists at quantityCsvURL, writes the header and a line feed
// atomically ("error creating file" on the console when that fails). True when it wrote them.
bool writeCsvHeaderIfMissing();

// One field as the file holds it.
std::string csvField(std::string_view text);

using StatisticsRecord = std::map<std::string, std::string>;

// The records after the first (the header), each with exactly as many fields as the header's
// first line, as header name -> field. Others, and those with a field that is not UTF-8, are
// skipped. A byte-order mark in front belongs to no name. A file whose first record is a row as
// this program writes them (the header's number of fields, a time stamp second) has lost its
// header: its records are rows under the header's names, the first included.
std::vector<StatisticsRecord> readStatisticsRows(std::string_view text);

// How far back from the file's end statisticsRowsAfter reads at most: far more than a day's rows.
inline constexpr uint64_t kStatisticsReadBack = 4 * kMaxCsvRecordBytes;

// The same rows of a file of `size` bytes, read from its end back to the header (or
// kStatisticsReadBack, or a line too long to be a row): of every row within that bound, in file
// order, those that `keep` accepts, whatever their time stamps' order. Memory and time follow what
// is read, never more than a few times kStatisticsReadBack, whatever the file's length and bytes.
std::vector<StatisticsRecord> recentStatisticsRows(const CsvBytes& bytes, uint64_t size,
                                                   const std::function<bool(const StatisticsRecord&)>& keep);
// The bytes of the file at `path`, through the host's files.
CsvBytes statisticsFileBytes(const std::string& path);

}  // namespace app
