/*
 * Keeps a map of typed settings in memory under one mutex and persists the whole map at once
 * through a store, here a binary property-list file. Reads look the key up with the lock held and
 * hand out copies. Changes alter the map, save it or queue one save, then call the observer once
 * the lock is released. What the file store's load() finds decides whether its later save() calls
 * write: a recorded read error blocks them.
 */
#include "platform/os/defaults.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/plist.h"

namespace os {

PlistFileDefaultsStore::PlistFileDefaultsStore(std::string path) : path_(std::move(path)) {}

// Every failure returns an empty map, so the map alone does not tell an absent file from an
// unreadable one. That difference is in readError_, which is reset here so that a later successful
// load lets save() write again.
std::map<std::string, Value> PlistFileDefaultsStore::load() {
  readError_.clear();
  movedAsideTo_.clear();
  struct stat info {};
  if (::stat(path_.c_str(), &info) != 0) {
    // ENOENT leaves readError_ empty, so a first run starts with no values and its first save
    // creates the file.
    if (errno != ENOENT) readError_ = std::strerror(errno);
    return {};
  }
  // Checked before opening: a FIFO would block the read, a folder cannot be read at all.
  if (!S_ISREG(info.st_mode)) {
    readError_ = "not a regular file";
    return {};
  }
  FileSystem files;
  std::string error;
  auto bytes = files.contents(path_, &error);
  if (!bytes) {
    readError_ = error;
    return {};
  }
  if (bytes->empty()) return {};
  if (!plistLibraryLoaded()) {
    // Not damaged: unreadable here, so it is neither moved aside nor written over.
    readError_ = "libplist cannot be loaded";
    return {};
  }
  auto root = plistFromAny(*bytes);
  // A list whose root is an array or another kind goes the same way as one that does not parse.
  if (root && root->asDict()) return *root->asDict();

  // A damaged file is kept aside before the next save replaces it; an earlier copy stays too.
  std::string aside = path_ + ".corrupt";
  // With ".corrupt" and ".corrupt-1" taken, n = 1 yields a name that exists and n = 2 yields
  // ".corrupt-2", which ends the loop. The last name tried is ".corrupt-999".
  for (int n = 1; files.fileExists(aside) && n < 1000; ++n) aside = path_ + ".corrupt-" + std::to_string(n);
  // The name is tested again because the loop may have run out of numbers, and rename() would
  // replace an earlier copy.
  if (files.fileExists(aside) || std::rename(path_.c_str(), aside.c_str()) != 0) {
    readError_ = "it does not parse and cannot be moved aside";
    return {};
  }
  movedAsideTo_ = aside;
  return {};
}

bool PlistFileDefaultsStore::save(const std::map<std::string, Value>& values) {
  saveError_.clear();
  if (!readError_.empty()) {
    saveError_ =
        "the settings file " + path_ + " could not be read (" + readError_ + ") and is left as it is";
    return false;
  }
  FileSystem files;
  std::string folder = deletingLastPathComponent(path_);
  if (!folder.empty() && !files.isDirectory(folder) && !files.createDirectory(folder, &saveError_))
    return false;
  // Serialised before anything is written, so an empty result leaves the present file untouched.
  const std::string bytes = plistToBinary(Value::dict(values));
  if (bytes.empty()) {
    saveError_ = "libplist cannot be loaded";
    return false;
  }
  return files.writeAtomically(path_, bytes, &saveError_);
}

// store_ is declared before values_ and so is bound before load() is called through it. The store
// must outlive this object, whose destructor may still save to it.
UserDefaults::UserDefaults(DefaultsStore& store) : store_(store), values_(store_.load()) {}

UserDefaults::~UserDefaults() {
  flush();
  *self_ = nullptr;
}

void UserDefaults::writeBehind(std::function<void(std::function<void()>)> later) {
  std::lock_guard<std::mutex> lock(mutex_);
  later_ = std::move(later);
}

// With a write behind, three set() calls in a row queue one write: the first hands it over, the
// other two find writeQueued_ set, and the single save carries all three.
void UserDefaults::storeLocked() {
  if (!later_) {
    store_.save(values_);
    return;
  }
  unwritten_ = true;
  if (writeQueued_) return;
  // mutex_ is held while later_ is called and the callback locks it again, which is why an inline
  // run would deadlock.
  writeQueued_ = true;
  // A write queued for an object that has gone by then does nothing: its end wrote.
  later_([self = std::weak_ptr<UserDefaults*>(self_)] {
    std::shared_ptr<UserDefaults*> alive = self.lock();
    if (!alive || !*alive) return;
    UserDefaults& defaults = **alive;
    {
      // The flag is cleared before flush() saves, so a change made between the two queues a write
      // of its own. The inner block releases the lock, which flush() takes itself.
      std::lock_guard<std::mutex> lock(defaults.mutex_);
      defaults.writeQueued_ = false;
    }
    defaults.flush();
  });
}

// A failed save leaves unwritten_ set, so the next flush() or the destructor tries again.
bool UserDefaults::flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!unwritten_) return true;
  unwritten_ = !store_.save(values_);
  return !unwritten_;
}

// The pointer leads into values_ and holds only until the lock is released or the entry is erased.
const Value* UserDefaults::findLocked(std::string_view key) const {
  probe_.assign(key);
  auto it = values_.find(probe_);
  return it == values_.end() ? nullptr : &it->second;
}

// An absent key gives a value-initialised result, here an empty optional. The answer is built
// before the lock goes, so no reference into the map escapes.
template <typename Read>
auto UserDefaults::read(std::string_view key, Read read) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const Value* found = findLocked(key);
  return found ? read(*found) : decltype(read(*found)){};
}

bool UserDefaults::has(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return findLocked(key) != nullptr;
}

std::optional<Value> UserDefaults::object(std::string_view key) const {
  return read(key, [](const Value& v) { return std::optional<Value>(v); });
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const {
  return read(key, [](const Value& v) { return v.asBool(); });
}

std::optional<int64_t> UserDefaults::integer(std::string_view key) const {
  return read(key, [](const Value& v) { return v.asInt(); });
}

std::optional<double> UserDefaults::real(std::string_view key) const {
  return read(key, [](const Value& v) { return v.asReal(); });
}

// A null from asString() becomes nullopt, the same answer as for an absent key; has() tells the
// two apart.
std::optional<std::string> UserDefaults::string(std::string_view key) const {
  return read(key, [](const Value& v) { return v.asString() ? std::optional(*v.asString()) : std::nullopt; });
}

std::optional<Date> UserDefaults::date(std::string_view key) const {
  return read(key, [](const Value& v) { return v.asDate(); });
}

std::optional<std::string> UserDefaults::data(std::string_view key) const {
  return read(key, [](const Value& v) { return v.asData() ? std::optional(*v.asData()) : std::nullopt; });
}

std::optional<Value::Array> UserDefaults::array(std::string_view key) const {
  return read(key, [](const Value& v) { return v.asArray() ? std::optional(*v.asArray()) : std::nullopt; });
}

std::optional<Value::Dict> UserDefaults::dictionary(std::string_view key) const {
  return read(key, [](const Value& v) { return v.asDict() ? std::optional(*v.asDict()) : std::nullopt; });
}

void UserDefaults::set(std::string_view key, Value value) {
  if (value.isNull()) {
    remove(key);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The value is copied, not moved, because the observer still needs it below.
    values_.insert_or_assign(std::string(key), value);
    storeLocked();
  }
  // Outside the lock, so an observer may read the defaults.
  if (observer_) observer_(std::string(key), value);
}

bool UserDefaults::setAndStore(std::string_view key, Value value, std::string* error) {
  if (value.isNull()) {
    if (error) *error = "no value to store";
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string name(key);
    // Stays empty when the key was absent, so the rollback knows whether to restore a value or
    // erase the key.
    std::optional<Value> before;
    if (auto it = values_.find(name); it != values_.end()) before = it->second;
    values_.insert_or_assign(name, value);
    if (!store_.save(values_)) {
      // Back to what the store holds, or to what a write behind still owes it.
      if (before)
        values_.insert_or_assign(name, std::move(*before));
      else
        values_.erase(name);
      if (error)
        *error = store_.saveError().empty() ? "the settings file cannot be written" : store_.saveError();
      return false;
    }
    // The save wrote the whole map, including changes waiting for a queued write, which will then
    // find nothing to do.
    unwritten_ = false;
  }
  if (observer_) observer_(std::string(key), value);
  return true;
}

void UserDefaults::remove(std::string_view key) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    values_.erase(std::string(key));
    storeLocked();
  }
  if (observer_) observer_(std::string(key), std::nullopt);
}

void UserDefaults::removePersistentDomain(std::string_view /*domain*/) {
  std::vector<std::string> removed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The names are collected before clear() because the observer is called after the lock is
    // released.
    for (const auto& [k, v] : values_) removed.push_back(k);
    values_.clear();
    storeLocked();
  }
  if (observer_) {
    for (const auto& k : removed) observer_(k, std::nullopt);
  }
}

// Saves even when no change is pending, unlike flush(), so the answer reflects a write made now.
bool UserDefaults::synchronize() {
  std::lock_guard<std::mutex> lock(mutex_);
  unwritten_ = !store_.save(values_);
  return !unwritten_;
}

void UserDefaults::reload() {
  std::lock_guard<std::mutex> lock(mutex_);
  values_ = store_.load();
}

}  // namespace os
