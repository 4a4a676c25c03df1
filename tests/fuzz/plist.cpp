// The property-list reader, in both forms, through its readers: the defaults file (loaded,
// saved and loaded again, it must come back equal), the routine sync file (a write keeps the
// other keys and their texts) and the focus types (every record read as one is stored back as it
// was).
#include "platform/os/plist.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "app/shared/focus_type_entry.h"
#include "app/shared/local_time_text.h"
#include "app/shared/state.h"
#include "app/shared/sync_file.h"
#include "platform/os/defaults.h"
#include "platform/os/files.h"
#include "platform/os/value.h"
#include "tests/fuzz/fuzz_host.h"

namespace {

// Value's own == holds NaN unequal to itself; a saved NaN is still the same setting.
bool same(const os::Value& a, const os::Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case os::Value::Kind::Date: {
      // The binary form holds dates from late 1932 to early 2069; others are clamped on saving.
      constexpr double k2001 = 978307200, kSpan = 2147483647;
      const double seconds = a.asDate()->secondsSince1970;
      return std::fabs(seconds - k2001) >= kSpan - 2 || a == b;
    }
    case os::Value::Kind::Real:
      return (std::isnan(*a.asReal()) && std::isnan(*b.asReal())) || *a.asReal() == *b.asReal();
    case os::Value::Kind::Array: {
      const os::Value::Array &x = *a.asArray(), &y = *b.asArray();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        if (!same(x[i], y[i])) return false;
      }
      return true;
    }
    case os::Value::Kind::Dict: {
      const os::Value::Dict &x = *a.asDict(), &y = *b.asDict();
      if (x.size() != y.size()) return false;
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
        if (i->first != j->first || !same(i->second, j->second)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

// Bytes that are not UTF-8, which the XML reader lets through, are written as U+FFFD
// (tests/fuzz/crashes/plist-key-not-utf8.plist): such a document does not come back the same.
bool textsAreUtf8(const os::Value& v) {
  if (const std::string* s = v.asString()) return os::isValidUtf8(*s);
  if (const os::Value::Array* a = v.asArray()) {
    for (const os::Value& e : *a) {
      if (!textsAreUtf8(e)) return false;
    }
  }
  if (const os::Value::Dict* d = v.asDict()) {
    for (const auto& [key, e] : *d) {
      if (!os::isValidUtf8(key) || !textsAreUtf8(e)) return false;
    }
  }
  return true;
}

// A folder of this process's own for the defaults files.
const std::string& folder() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvel-fuzz-XXXXXX";
    fuzz::require(::mkdtemp(pattern.data()) != nullptr, "a temporary folder is made");
    return pattern;
  }();
  return path;
}

void defaultsFile(std::string_view bytes) {
  os::FileSystem files;
  const std::string path = folder() + "/defaults.plist", again = folder() + "/again.plist";
  fuzz::require(files.writeFile(path, bytes), "the defaults file is written");
  const std::map<std::string, os::Value> loaded = os::PlistFileDefaultsStore(path).load();
  files.removeItem(path);
  files.removeItem(path + ".corrupt");
  fuzz::require(os::PlistFileDefaultsStore(again).save(loaded), "the defaults are saved");
  const std::map<std::string, os::Value> reloaded = os::PlistFileDefaultsStore(again).load();
  if (textsAreUtf8(os::Value::dict(loaded))) {
    fuzz::require(same(os::Value::dict(reloaded), os::Value::dict(loaded)), "saved defaults load back equal");
  } else {
    fuzz::require(!reloaded.empty() && textsAreUtf8(os::Value::dict(reloaded)), "saved defaults still read");
  }
}

void syncFile(std::string_view bytes) {
  sim::SimHost& host = fuzz::freshHost();
  const std::string chosen = host.folders().home + "/Sync";
  if (host.defaults().string(app::kUserdefaultsSelectedFolder) != chosen) {
    host.files().createDirectory(chosen);
    host.defaults().set(app::kUserdefaultsSelectedFolder, os::Value::string(chosen));
  }
  const std::string path = chosen + "/" + app::kSyncFileName;
  fuzz::require(host.files().writeFile(path, bytes), "the sync file is written");
  app::getMorningRoutineDate();
  app::getEveningRoutineDate();
  app::writeMorningRoutineDate();

  const std::optional<os::Value> before = os::plistFromAny(bytes);
  const std::string left = host.files().contents(path).value_or("");
  // The other computer's dates in a file this one cannot read are not written over.
  if (!before || !before->asDict()) {
    fuzz::require(left == bytes, "a sync file that holds no dictionary is left as it is");
    return;
  }
  const std::optional<os::Value> after = os::plistFromAny(left);
  fuzz::require(after && after->asDict(), "the written sync file is a dictionary");
  const os::Value* written = after->find(app::kSyncLastMorningRoutineKey);
  fuzz::require(
      written && written->asString() && *written->asString() == app::localTimeText(host.clock().now()),
      "the write records the current moment");
  if (!textsAreUtf8(*before)) return;
  for (const auto& [key, value] : *before->asDict()) {
    if (key == app::kSyncLastMorningRoutineKey) continue;
    const os::Value* kept = after->find(key);
    fuzz::require(kept && kept->kind() == value.kind(), "a write keeps the other keys");
    if (value.asString()) fuzz::require(*kept == value, "a write keeps the other keys' texts");
  }
}

void focusTypes(const os::Value& v) {
  if (const os::Value::Dict* d = v.asDict()) {
    const os::Value stored = os::Value::dict(app::storedFocusType(app::readFocusType(*d)));
    fuzz::require(same(stored, v), "a record read as a focus type is stored back as it was");
    for (const auto& [key, e] : *d) focusTypes(e);
  }
  if (const os::Value::Array* a = v.asArray()) {
    for (const os::Value& e : *a) focusTypes(e);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  defaultsFile(fuzz::text(data, size));
  syncFile(fuzz::text(data, size));
  if (const std::optional<os::Value> document = os::plistFromAny(fuzz::text(data, size)))
    focusTypes(*document);
  return 0;
}
