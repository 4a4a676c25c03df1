#include "app/shared/sync_file.h"

#include <string>

#include "app/shared/local_time_text.h"
#include "app/shared/state.h"
#include "platform/os/files.h"
#include "platform/os/host.h"
#include "platform/os/value.h"

namespace app {

namespace {

// The file's path, or nullopt when no folder is chosen. An empty path counts as none: it would
// name a file in the working folder.
std::optional<std::string> syncFilePath(std::string* folder = nullptr) {
  if (!os::Host::isInstalled()) return std::nullopt;
  std::optional<std::string> chosen = os::Host::current().defaults().string(kUserdefaultsSelectedFolder);
  if (!chosen || chosen->empty()) return std::nullopt;
  if (folder) *folder = *chosen;
  return os::appendingPathComponent(*chosen, kSyncFileName);
}

std::optional<os::Value::Dict> readSyncDictionary(const std::string& path) {
  std::optional<std::string> bytes = os::Host::current().files().contents(path);
  if (!bytes) return std::nullopt;
  std::optional<os::Value> root = os::plistFromAny(*bytes);
  if (!root || !root->asDict()) return std::nullopt;
  return *root->asDict();
}

std::optional<os::Date> getRoutineDate(const char* key) {
  std::string folder;
  std::optional<std::string> path = syncFilePath(&folder);
  if (!path || !os::Host::current().files().fileExists(folder)) return std::nullopt;
  std::optional<os::Value::Dict> dict = readSyncDictionary(*path);
  if (!dict) return std::nullopt;
  auto it = dict->find(key);
  if (it == dict->end() || !it->second.asString()) return std::nullopt;
  return dateFromLocalTimeText(*it->second.asString());
}

void writeRoutineDate(const char* key) {
  std::optional<std::string> path = syncFilePath();
  if (!path) return;
  os::Host& host = os::Host::current();
  os::Value::Dict dict;
  if (host.files().fileExists(*path)) dict = readSyncDictionary(*path).value_or(os::Value::Dict{});
  dict[key] = os::Value::string(localTimeText(host.clock().now()));
  const std::string xml = os::plistToXml(os::Value::dict(std::move(dict)));
  const bool written = !xml.empty() && host.files().writeAtomically(*path, xml);
  host.console().print(written ? "file has been created!" : "unable to create the file");
}

}  // namespace

std::optional<os::Date> getMorningRoutineDate() { return getRoutineDate(kSyncLastMorningRoutineKey); }
std::optional<os::Date> getEveningRoutineDate() { return getRoutineDate(kSyncLastEveningRoutineKey); }
void writeMorningRoutineDate() { writeRoutineDate(kSyncLastMorningRoutineKey); }
void writeEveningRoutineDate() { writeRoutineDate(kSyncLastEveningRoutineKey); }

}  // namespace app
