#pragma once
// The program's debug log and statistics file as transcript events: a line added to
// "<appSupport>/Debug_Logs.txt" is a "log" event (its text without the time stamp), a row added to
// "<appSupport>/qvrlStats.csv" a "csv" event (the row without its line break), where <appSupport>
// is the application-support folder of the bundle identifier.
//
// Appends and whole rewrites alike: what a write adds at the end, compared with what was seen
// before, is new; a rewrite that drops old lines at the front (a trimmed log) reports only the
// lines after the old ones. A line or row is reported once it is complete (its line break
// written; RFC 4180 quoting for the statistics file). The header row of a statistics file that
// is created (or was empty) is not a row. Contents present when the watcher is made count as seen.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/files.h"

namespace sim {
class SimHost;
}

namespace simtool {

// One file's records as seen through its writes.
class TrackedFile {
 public:
  explicit TrackedFile(bool csv) : csv_(csv) {}
  // Starts from the content on disk (empty when the file is missing).
  void reset(std::string content);
  // The records the change adds.
  std::vector<std::string> apply(os::FileSystem::Change change, std::string_view data);

 private:
  std::vector<std::string> update(std::string content);
  std::vector<std::string> grow();
  std::vector<std::string> withoutHeader(std::vector<std::string> records);
  bool csv_;
  std::string seen_;
  std::size_t consumed_ = 0;  // where the last complete record of seen_ ends
  bool expectHeader_ = true;
};

class FileEvents {
 public:
  explicit FileEvents(sim::SimHost& host);
  // For the host's file observer.
  void observe(os::FileSystem::Change change, const std::string& path, std::string_view data);

  const std::string& logPath() const { return logPath_; }
  const std::string& statisticsPath() const { return csvPath_; }

 private:
  sim::SimHost& host_;
  std::string logPath_;
  std::string csvPath_;
  TrackedFile log_{false};
  TrackedFile csv_{true};
  std::string lastPath_;
  std::string lastNormal_;
};

}  // namespace simtool
