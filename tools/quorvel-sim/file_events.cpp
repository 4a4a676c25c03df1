#include "tools/quorvel-sim/file_events.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/sim/driver.h"
#include "platform/sim/sim_host.h"

namespace simtool {

namespace {

std::string normalPath(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().string();
}

bool isBelow(const std::string& file, const std::string& folder) {
  return file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 &&
         file[folder.size()] == '/';
}

// The largest k with the last k of `before` equal to the first k of `after`.
std::size_t tailOverlap(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  if (before.empty() || after.empty()) return 0;
  std::size_t first = before.size() > after.size() ? before.size() - after.size() : 0;
  for (std::size_t j = first; j < before.size(); ++j) {
    if (before[j] != after[0]) continue;
    if (std::equal(before.begin() + static_cast<std::ptrdiff_t>(j), before.end(), after.begin()))
      return before.size() - j;
  }
  return 0;
}

// Where the new records of a rewrite begin in `after`: past the old records' tail when the
// rewrite kept it at the front (old lines dropped), else past what both begin with (changed rows).
std::size_t firstNew(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  if (std::size_t k = tailOverlap(before, after)) return k;
  std::size_t common = 0;
  while (common < before.size() && common < after.size() && before[common] == after[common]) ++common;
  return common;
}

}  // namespace

void TrackedFile::reset(std::string content) {
  seen_ = std::move(content);
  sim::RecordSplit split = sim::splitRecords(seen_, csv_);
  consumed_ = split.consumed;
  expectHeader_ = split.records.empty();
}

std::vector<std::string> TrackedFile::apply(os::FileSystem::Change change, std::string_view data) {
  using Change = os::FileSystem::Change;
  switch (change) {
    case Change::Removed:
      reset({});
      return {};
    case Change::Created:
      reset({});
      return update(std::string(data));
    case Change::Replaced:
      return update(std::string(data));
    case Change::Appended:
      // Only the appended part is split: the file may be long.
      seen_.append(data);
      return grow();
  }
  return {};
}

std::vector<std::string> TrackedFile::grow() {
  sim::RecordSplit split = sim::splitRecords(std::string_view(seen_).substr(consumed_), csv_);
  consumed_ += split.consumed;
  return withoutHeader(std::move(split.records));
}

std::vector<std::string> TrackedFile::withoutHeader(std::vector<std::string> records) {
  if (csv_ && expectHeader_ && !records.empty()) {
    records.erase(records.begin());
    expectHeader_ = false;
  }
  return records;
}

std::vector<std::string> TrackedFile::update(std::string content) {
  if (content.compare(0, seen_.size(), seen_) == 0) {
    seen_ = std::move(content);
    return grow();
  }
  // A rewrite that is not an extension: what follows the old records' tail is new.
  std::vector<std::string> before = sim::splitRecords(seen_, csv_).records;
  sim::RecordSplit split = sim::splitRecords(content, csv_);
  std::vector<std::string>& after = split.records;
  std::size_t from = 0;
  if (csv_ && !before.empty() && !after.empty() && before[0] == after[0]) {
    std::vector<std::string> oldBody(before.begin() + 1, before.end());
    std::vector<std::string> newBody(after.begin() + 1, after.end());
    from = 1 + firstNew(oldBody, newBody);
  } else if (csv_) {
    expectHeader_ = true;  // another header: the file starts over
  } else {
    from = firstNew(before, after);
  }
  std::vector<std::string> added(after.begin() + static_cast<std::ptrdiff_t>(std::min(from, after.size())),
                                 after.end());
  seen_ = std::move(content);
  consumed_ = split.consumed;
  return withoutHeader(std::move(added));
}

FileEvents::FileEvents(sim::SimHost& host) : host_(host) {
  std::string folder = host.folders().applicationSupport + "/" + host.bundle().identifier;
  logPath_ = normalPath(folder + "/Debug_Logs.txt");
  csvPath_ = normalPath(folder + "/qvrlStats.csv");
  log_.reset(host.files().contents(logPath_).value_or(""));
  csv_.reset(host.files().contents(csvPath_).value_or(""));
}

void FileEvents::observe(os::FileSystem::Change change, const std::string& path, std::string_view data) {
  // Nearly every change is to the one path last changed: it is made normal once.
  if (path != lastPath_) {
    lastPath_ = path;
    lastNormal_ = normalPath(path);
  }
  const std::string& p = lastNormal_;
  if (p == logPath_) {
    for (const auto& line : log_.apply(change, data))
      host_.record("log", sim::Event{{"text", sim::logLineText(line)}});
  } else if (p == csvPath_) {
    for (const auto& row : csv_.apply(change, data)) host_.record("csv", sim::Event{{"row", row}});
  } else if (isBelow(logPath_, p) || isBelow(csvPath_, p)) {
    // A whole folder removed or copied in: what is on disk now counts as seen.
    log_.reset(host_.files().contents(logPath_).value_or(""));
    csv_.reset(host_.files().contents(csvPath_).value_or(""));
  }
}

}  // namespace simtool
