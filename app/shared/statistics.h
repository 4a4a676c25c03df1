#pragma once
// The statistics file "qvrlStats.csv" at quantityCsvURL: a header line, then one row of eleven
// fields per addEntryInCsv call, appended in call order, UTF-8, every line ended by a line feed.
//
// RFC 4180: a field holding a comma, a double quote, CR or LF is written between double quotes
// with inner quotes doubled; every other field (a semicolon included) is written as it stands, so
// ordinary rows are plain comma-joined texts. A row is appended to the file's bytes as they are;
// a file whose first line is not the header (empty, or written by someone else) is replaced
// atomically by the header, its old content and the row. A missing file drops the row and is not
// recreated. Failures are printed on the console, never reported to the caller.
#include <map>
#include <string>
#include <string_view>
#include <vector>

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

// RFC 4180 records: commas separate fields; a quoted field may hold commas, doubled quotes, CR
// and LF; a record ends at LF (a CR just before it belongs to the line break) or at the end of
// the text. Unquoted fields are taken as they stand, untrimmed. Empty lines are no records. A
// record with a malformed quoted field (text after its closing quote, or no closing quote) is
// dropped and reading starts again at the line after the record's first. With `fieldsPerRecord`,
// so is a record over several lines with another number of fields: a row cut off inside a quoted
// field, whose quote a later row closed.
std::vector<std::vector<std::string>> parseCsv(std::string_view text, size_t fieldsPerRecord = 0);

// The records after the first (the header), each with exactly as many fields as the header, as
// header name -> field. Others, and those with a field that is not UTF-8, are skipped.
std::vector<std::map<std::string, std::string>> readStatisticsRows(std::string_view text);

}  // namespace app
