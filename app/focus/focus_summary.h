#pragma once
// The day's focus summary as read back from the statistics file: the "focus block" and "break"
// rows stamped strictly after the day's start, in file order, and per break activity its
// quantity and duration figures.
//
// Rows come from statisticsRowsAfter (RFC 4180, the header's names decide the columns, rows of
// another field count skipped), read from the file's end back to the last row stamped at or
// before the day's start: what came before it belongs to earlier days, even when a clock that ran
// ahead then stamped it later. A row counts only with the exact log type and a "Timestamp" that
// reads as a local "yyyy-MM-dd HH:mm:ss" text. Values that are not decimal integers (digits with an
// optional sign) are left out of the activity figures and count 0 in the total.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shared/statistics.h"
#include "platform/os/date.h"

namespace app {

struct FocusSummary {
  std::vector<StatisticsRecord> focusBlocks;
  // "Activity", "totalQuantity", "average", "max", "min", "totalDuration", one per activity name
  // in the order the names first appear.
  std::vector<StatisticsRecord> activities;
  int64_t totalFocusSeconds = 0;
};

// The statistics file's `size` bytes, read through `bytes`.
FocusSummary summarizeStatistics(const CsvBytes& bytes, uint64_t size, os::Date dayStart);
FocusSummary summarizeStatistics(std::string_view csvText, os::Date dayStart);

}  // namespace app
