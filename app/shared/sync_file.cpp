#include "app/shared/sync_file.h"

#include <string>

#include "app/shared/debug_log.h"
#include "app/shared/local_time_text.h"
#include "app/shared/state.h"
#include "platform/os/files.h"
#include "platform/os/host.h"
#include "platform/os/plist.h"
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

// The file's dictionary; nullopt when there is none, with `unusable` set when a file is there
// that does not read as one (then logged once: it is left as it is).
std::optional<os::Value::Dict> readSyncDictionary(const std::string& path, bool* unusable) {
  *unusable = false;
  os::FileSystem& files = os::Host::current().files();
  std::string error;
  std::optional<std::string> bytes = files.contents(path, &error);
  if (!bytes && !files.fileExists(path) && !files.isDirectory(path)) {
    syncFileProblemSaid.clear();
    return std::nullopt;
  }
  std::optional<os::Value> root = bytes ? os::plistFromAny(*bytes) : std::nullopt;
  if (!root || !root->asDict()) {
    *unusable = true;
    addLogOnce(syncFileProblemSaid,
               "The sync file " + path + " cannot be read (" +
                   (bytes ? std::string("it holds no property-list dictionary") : error) +
                   "): it is left as it is, and no routine date goes through it");
    return std::nullopt;
  }
  syncFileProblemSaid.clear();
  return *root->asDict();
}

std::optional<os::Date> getRoutineDate(const char* key) {
  std::string folder;
  std::optional<std::string> path = syncFilePath(&folder);
  if (!path || !os::Host::current().files().fileExists(folder)) return std::nullopt;
  bool unusable = false;
  std::optional<os::Value::Dict> dict = readSyncDictionary(*path, &unusable);
  if (!dict) return std::nullopt;
  auto it = dict->find(key);
  if (it == dict->end() || !it->second.asString()) return std::nullopt;
  return dateFromLocalTimeText(*it->second.asString());
}

void writeRoutineDate(const char* key) {
  std::optional<std::string> path = syncFilePath();
  if (!path) return;
  os::Host& host = os::Host::current();
  bool unusable = false;
  os::Value::Dict dict = readSyncDictionary(*path, &unusable).value_or(os::Value::Dict{});
  // The other computer's dates in a file this one cannot read are not written over.
  bool written = false;
  if (!unusable) {
    dict[key] = os::Value::string(localTimeText(host.clock().now()));
    const std::string xml = os::plistToXml(os::Value::dict(std::move(dict)));
    written = !xml.empty() && host.files().writeAtomically(*path, xml);
  }
  host.console().print(written ? "file has been created!" : "unable to create the file");
}

}  // namespace

std::optional<os::Date> getMorningRoutineDate() { return getRoutineDate(kSyncLastMorningRoutineKey); }
std::optional<os::Date> getEveningRoutineDate() { return getRoutineDate(kSyncLastEveningRoutineKey); }
void writeMorningRoutineDate() { writeRoutineDate(kSyncLastMorningRoutineKey); }
void writeEveningRoutineDate() { writeRoutineDate(kSyncLastEveningRoutineKey); }

bool syncFileUnusable() {
  std::optional<std::string> path = syncFilePath();
  if (!path) return false;
  bool unusable = false;
  readSyncDictionary(*path, &unusable);
  return unusable;
}

}  // namespace app
