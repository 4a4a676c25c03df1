/*
 * Turns statistics rows into one day's figures in two passes. The first keeps the focus block rows
 * whole while adding up their durations, and gathers the break rows by activity name; the second
 * reduces each activity to one row of figures written as text. Both overloads end in the one that
 * reads through CsvBytes.
 */
#include "app/focus/focus_summary.h"

#include <algorithm>
#include <utility>

#include "app/shared/local_time_text.h"
#include "app/shared/statistics.h"
#include "app/shared/text_utils.h"

namespace app {

namespace {

std::string field(const StatisticsRecord& record, const char* name) {
  auto it = record.find(name);
  return it == record.end() ? std::string() : it->second;
}

// The two lists fill independently: a break row with a readable duration but no readable quantity
// adds to `durations` only, so their lengths can differ.
struct ActivityGroup {
  std::string name;
  std::vector<int64_t> quantities;
  std::vector<int64_t> durations;
};

int64_t sum(const std::vector<int64_t>& values) {
  int64_t total = 0;
  for (int64_t v : values) total += v;
  return total;
}

}  // namespace

FocusSummary summarizeStatistics(std::string_view csvText, os::Date dayStart) {
  return summarizeStatistics(csvBytesOf(csvText), csvText.size(), dayStart);
}

FocusSummary summarizeStatistics(const CsvBytes& bytes, uint64_t size, os::Date dayStart) {
  FocusSummary summary;
  std::vector<ActivityGroup> groups;
  // Lets through just the two log types, which is why the loop below can take whatever is not a
  // focus block for a break.
  auto counted = [dayStart](const StatisticsRecord& record) {
    const std::string logType = field(record, "Log type");
    if (logType != "focus block" && logType != "break") return false;
    auto stamp = record.find("Timestamp");
    if (stamp == record.end()) return false;
    std::optional<os::Date> when = dateFromLocalTimeText(stamp->second);
    return when && *when > dayStart;
  };
  for (StatisticsRecord& record : recentStatisticsRows(bytes, size, counted)) {
    const std::string logType = field(record, "Log type");
    if (logType == "focus block") {
      // The duration has to be read before the next line moves the record away.
      summary.totalFocusSeconds += decimalInteger(field(record, "Duration in seconds")).value_or(0);
      summary.focusBlocks.push_back(std::move(record));
      continue;
    }
    const std::string name = field(record, "Activity");
    // A linear search over a vector, not a map, keeps the activities in the order they first
    // appear.
    auto group =
        std::find_if(groups.begin(), groups.end(), [&](const ActivityGroup& g) { return g.name == name; });
    if (group == groups.end()) group = groups.insert(groups.end(), ActivityGroup{name, {}, {}});
    if (auto q = decimalInteger(field(record, "Quantity Logged"))) group->quantities.push_back(*q);
    if (auto d = decimalInteger(field(record, "Duration in seconds"))) group->durations.push_back(*d);
  }
  for (const ActivityGroup& g : groups) {
    StatisticsRecord row{{"Activity", g.name}, {"totalDuration", std::to_string(sum(g.durations))}};
    // With no quantities the average would divide by zero and the largest and smallest would be
    // read from an empty list.
    if (g.quantities.empty()) {
      // Assigned as a string: GCC 12 warns falsely (-Wrestrict) on a literal assigned here.
      for (const char* key : {"totalQuantity", "average", "max", "min"}) row[key] = std::string(1, '0');
    } else {
      const int64_t total = sum(g.quantities);
      row["totalQuantity"] = std::to_string(total);
      // Integer division drops the fraction: quantities 3 and 4 total 7 and average 3.
      row["average"] = std::to_string(total / static_cast<int64_t>(g.quantities.size()));
      row["max"] = std::to_string(*std::max_element(g.quantities.begin(), g.quantities.end()));
      row["min"] = std::to_string(*std::min_element(g.quantities.begin(), g.quantities.end()));
    }
    summary.activities.push_back(std::move(row));
  }
  return summary;
}

}  // namespace app
