#pragma once
// User defaults.
//
// Presence and value are separate questions; typed reads never convert between kinds (a stored
// integer 1 is not a Boolean); Bool, Int, Real, String, Date, Data, Array and Dict stay distinct
// through a save and a relaunch; dates keep sub-second precision. Every change is written through
// to the store at once, so it survives a relaunch that follows within a second; with writeBehind()
// the writes of set, remove and removePersistentDomain are gathered into one, made soon after
// (the program: once the main-queue item that changed them has run) and by flush() and the
// object's end at the latest.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/value.h"

namespace os {

class DefaultsStore {
 public:
  virtual ~DefaultsStore() = default;
  virtual std::map<std::string, Value> load() = 0;
  virtual bool save(const std::map<std::string, Value>& values) = 0;
  // Why the last save failed, for the user; empty when it did not or the store cannot tell.
  virtual std::string saveError() const { return {}; }
};

// The defaults domain as a binary property-list file, written atomically. Binary, because the
// XML form cuts dates to whole seconds. A missing or empty file loads as empty; a file that does
// not parse as a dictionary (nested too deep included) is first moved aside to "<path>.corrupt"
// ("<path>.corrupt-N" when that is taken), so the next save does not destroy it. A file that is
// there but cannot be read (no permission, an I/O error, not a regular file) or cannot be moved
// aside loads as empty and is never written: until a load reads it, save() refuses, so the
// defaults live in memory only. A file that is a symbolic link is written through the link (the
// file it points to is replaced, atomically).
class PlistFileDefaultsStore : public DefaultsStore {
 public:
  explicit PlistFileDefaultsStore(std::string path);
  std::map<std::string, Value> load() override;
  bool save(const std::map<std::string, Value>& values) override;
  std::string saveError() const override { return saveError_; }
  const std::string& path() const { return path_; }
  // Why the last load left the file alone and saves are refused; empty when they are not.
  const std::string& readError() const { return readError_; }
  // Where the last load moved a file that did not parse; empty when it moved none.
  const std::string& movedAsideTo() const { return movedAsideTo_; }

 private:
  std::string path_;
  std::string readError_;
  std::string movedAsideTo_;
  std::string saveError_;
};

class UserDefaults {
 public:
  // Told of every set (value) and remove (nullopt): the simulated host's transcript.
  using Observer = std::function<void(const std::string& key, const std::optional<Value>& value)>;

  explicit UserDefaults(DefaultsStore& store);
  // Writes what writeBehind() still holds.
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  bool has(std::string_view key) const;
  std::optional<Value> object(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<int64_t> integer(std::string_view key) const;
  std::optional<double> real(std::string_view key) const;
  std::optional<std::string> string(std::string_view key) const;
  std::optional<Date> date(std::string_view key) const;
  std::optional<std::string> data(std::string_view key) const;
  std::optional<Value::Array> array(std::string_view key) const;
  std::optional<Value::Dict> dictionary(std::string_view key) const;

  // Setting Null removes the key (a property list has no null).
  void set(std::string_view key, Value value);
  // The same for a value the user was told is kept: true only once it is in the store. When the
  // store cannot be written, the key goes back to what it held (nothing is kept that is not on
  // disk, and the observer hears nothing) and `error` tells why.
  bool setAndStore(std::string_view key, Value value, std::string* error = nullptr);
  void remove(std::string_view key);
  // Removes every key of the domain (`domain` is the bundle identifier this object stands for);
  // the observer hears of each removed key.
  void removePersistentDomain(std::string_view domain);
  // Writes the store; true when it is on disk.
  bool synchronize();
  // From now on a change that is not asked to be on disk at once leaves its write to `later`,
  // which is handed the write to run soon, once for any number of changes before it runs (a
  // start-up's burst of settings costs one write, not one each). Call before the defaults are
  // shared between threads; `later` must not run the write inline.
  void writeBehind(std::function<void(std::function<void()>)> later);
  // Writes now what writeBehind() still holds, if anything; true when nothing is left unwritten.
  bool flush();
  // Reads the store again (a new program instance over the same store).
  void reload();

  void setObserver(Observer o) { observer_ = std::move(o); }

 private:
  // Writes the values, or leaves it to the write behind; with the lock held.
  void storeLocked();
  // The value under `key`, or null; with the lock held. Read many times a tick: no key is made
  // per read, and a typed read copies no more than its answer.
  const Value* findLocked(std::string_view key) const;
  template <typename Read>
  auto read(std::string_view key, Read read) const;

  DefaultsStore& store_;
  mutable std::mutex mutex_;
  std::map<std::string, Value> values_;
  mutable std::string probe_;  // guarded by mutex_: the key being looked up
  Observer observer_;
  std::function<void(std::function<void()>)> later_;
  bool unwritten_ = false;    // guarded by mutex_: changes the store does not hold yet
  bool writeQueued_ = false;  // guarded by mutex_: a write handed to later_ has not run yet
  // Reaches the object from a queued write; emptied when it goes.
  std::shared_ptr<UserDefaults*> self_ = std::make_shared<UserDefaults*>(this);
};

}  // namespace os
