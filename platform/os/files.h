#pragma once
// Files on the local disk. Every failure is reported (false / nullopt, with a reason where asked),
// never thrown.
//
// Nothing here blocks on what is not a regular file: every file that is read, appended to or
// truncated is opened without waiting (a FIFO without a writer or reader, a terminal) and then
// refused unless it is a regular file (links followed). A FIFO, a device or a folder is therefore
// never read, written or replaced, and is left as it is.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// A regular file's identity and size: equal values mean nothing changed it in between.
struct FileInfo {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNanoseconds = 0;
  bool operator==(const FileInfo&) const = default;
};

class FileSystem {
 public:
  enum class Change { Created, Replaced, Appended, Removed };
  // Told after every change this object makes: used by the simulated host's transcript. `data` is
  // what was written (Created, Replaced), appended (Appended) or copied (Created by copyItem, empty
  // for a folder); empty for Removed.
  using Observer = std::function<void(Change, const std::string& path, std::string_view data)>;

  bool fileExists(const std::string& path) const;
  bool isDirectory(const std::string& path) const;
  // The absolute path with every link, "." and ".." resolved; nullopt when nothing is there.
  std::optional<std::string> canonicalPath(const std::string& path) const;
  // With intermediates; true when the folder exists afterwards.
  bool createDirectory(const std::string& path, std::string* error = nullptr);
  std::optional<std::string> contents(const std::string& path, std::string* error = nullptr) const;
  // The file's identity and size; nullopt, with the reason, when it is missing or not a regular file.
  std::optional<FileInfo> regularFileInfo(const std::string& path, std::string* error = nullptr) const;
  // Up to `length` bytes from `offset` (fewer at the end, none past it).
  std::optional<std::string> readRange(const std::string& path, uint64_t offset, size_t length,
                                       std::string* error = nullptr) const;
  // Strict: invalid UTF-8 is a failure.
  std::optional<std::string> utf8Contents(const std::string& path, std::string* error = nullptr) const;
  // Written to a temporary file in the same folder, flushed, then renamed over the target: a
  // failure leaves the old content. A new file is owner-only (0600); a replaced one keeps its mode.
  // A symbolic link is written through: its final target is replaced and the link stays (a
  // dangling one gets its target made). What stands there and is not a regular file is refused.
  bool writeAtomically(const std::string& path, std::string_view data, std::string* error = nullptr);
  // The same for a file that is not there: it appears whole or not at all, and never over what
  // stands there (also what appeared meanwhile: false, "File exists").
  bool writeNewFileAtomically(const std::string& path, std::string_view data, std::string* error = nullptr);
  // Removes from `folder` the temporary files writeAtomically left behind when its process ended
  // mid-write: only names of exactly that form, regular files of this user, whose writer pid
  // `isRunning` says is gone. Returns how many were removed.
  int removeStaleTemporaries(const std::string& folder, const std::function<bool(int pid)>& isRunning);
  // Creates (mode 0600 before the umask) or truncates, not atomic.
  bool writeFile(const std::string& path, std::string_view data, std::string* error = nullptr);
  // Appends to an existing file only: false when the file is missing. Each call is one write. An
  // append that fails (a full disk) takes back what part of it reached the file: the file is left
  // as it was.
  bool appendToExistingFile(const std::string& path, std::string_view data, std::string* error = nullptr);
  // The same, creating a missing file (0600) first.
  bool appendToFile(const std::string& path, std::string_view data, std::string* error = nullptr);
  // Folders with everything in them; false when nothing is there.
  bool removeItem(const std::string& path, std::string* error = nullptr);
  // Files or whole folders; never over an existing item.
  bool copyItem(const std::string& from, const std::string& to, std::string* error = nullptr);
  // Entry names, sorted; hidden entries (leading '.') skipped when asked.
  std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path,
                                                              bool skipHidden = true) const;

  void setObserver(Observer o) { observer_ = std::move(o); }
  // Told after every read of a file's bytes (contents, utf8Contents, readRange): its path and how
  // many bytes came back. What a reading costs is counted with it.
  using ReadObserver = std::function<void(const std::string& path, uint64_t bytes)>;
  void setReadObserver(ReadObserver o) { readObserver_ = std::move(o); }

 private:
  bool putInPlace(const std::string& path, std::string_view data, bool replace, std::string* error);
  void notify(Change c, const std::string& path, std::string_view data) const {
    if (observer_) observer_(c, path, data);
  }
  std::optional<std::string> told(const std::string& path, std::optional<std::string> read) const {
    if (read && readObserver_) readObserver_(path, read->size());
    return read;
  }
  Observer observer_;
  ReadObserver readObserver_;
};

bool isValidUtf8(std::string_view s);
// `s` with every byte that starts no well-formed UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view s);
// The longest start of `s` of at most `maxBytes` that cuts no UTF-8 character in two.
std::string_view utf8Prefix(std::string_view s, size_t maxBytes);

// The writer's pid when `name` is one of writeAtomically's temporary names, else nullopt.
std::optional<int> temporaryWriterPid(std::string_view name);

// Path helpers on '/'-separated paths.
std::string lastPathComponent(std::string_view path);
std::string deletingLastPathComponent(std::string_view path);
std::string pathExtension(std::string_view path);
std::string deletingPathExtension(std::string_view path);
std::string appendingPathComponent(std::string_view path, std::string_view component);

}  // namespace os
