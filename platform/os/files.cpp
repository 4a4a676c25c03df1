/*
 * Reads, writes, copies and removes files through POSIX calls and std::filesystem, and supplies
 * the UTF-8 and path-string helpers this needs. Opening goes through one gate that accepts regular
 * files only. Whole-file replacement writes a temporary sibling, syncs it and renames it over the
 * target, so a reader sees the old or the new content and not a mixture. Failures return false or
 * nullopt with a text in the optional error string, and file changes are passed to notify() only
 * after they succeed. The temporary names are built and parsed by two functions here that must
 * agree on the format.
 */
#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

namespace os {

namespace fs = std::filesystem;

namespace {

// Returns false so that a caller can report and leave in one statement; a null `error` drops the
// text.
bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

bool failErrno(std::string* error, const std::string& what, const std::string& path, int err) {
  return fail(error, what + " " + path + ": " + std::generic_category().message(err));
}

// Without following a final symlink: a dangling link is still an entry that a write replaces.
bool entryExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// write() may take only part of the data: if it takes 4 of 10 bytes, the loop goes on with the
// other 6. After false, errno still holds the reason, so callers read it at once.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Opened without waiting (O_NONBLOCK: a FIFO's open would wait for its other end, a terminal's
// for carrier), then kept only when it is a regular file.
int openRegular(const std::string& path, int flags, std::string* error, mode_t mode = 0) {
  const std::string notRegular = "cannot use " + path + ": not a regular file";
  // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
  // descriptor out of programs started later. `mode` counts only when the flags include O_CREAT.
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  struct stat st;
  if (fd < 0) {
    // A FIFO without a reader refuses a writer (ENXIO), a folder a writer (EISDIR): say what it is.
    const int err = errno;
    // The error number was saved first because this stat() may overwrite errno.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      fail(error, notRegular);
    else
      failErrno(error, "cannot open", path, err);
    return -1;
  }
  // fstat() asks about the descriptor, so the check covers the very file that was opened even if
  // the path names another one by now.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    fail(error, notRegular);
    return -1;
  }
  return fd;
}

// The path a write through `path` lands on: its links followed to the end (relative targets from
// the link's own folder). A loop, or a chain too long to follow, gives the path itself.
std::string finalLinkTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    // A failed lstat() ends the walk too: a dangling link gives the missing path it points to, and
    // the write creates the file there.
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::error_code ec;
    fs::path target = fs::read_symlink(current, ec);
    if (ec) return current;
    // From "/a/link" holding "../b/f" the next path is "/a/../b/f", which the following round
    // examines in turn.
    current = target.is_absolute() ? target.string() : (fs::path(current).parent_path() / target).string();
  }
  return path;
}

// A bare file name has an empty folder part, which open() would refuse, so it becomes the current
// folder.
std::string folderOf(const std::string& path) {
  std::string dir = deletingLastPathComponent(path);
  return dir.empty() ? "." : dir;
}

constexpr std::string_view kTemporaryMark = ".tmp-";

// A fresh name in the target's own folder, so the final rename never crosses file systems. The
// pid lets a later start-up tell a dead writer's leftover from a live one's.
std::string temporarySibling(const std::string& path) {
  // The counter keeps names within one process apart; the clock stamp helps when a later process
  // gets the same pid. For "/d/prefs.plist" and pid 4242 the first name is
  // "/d/.prefs.plist.tmp-4242-0-" followed by the stamp.
  static std::atomic<uint64_t> counter{0};
  uint64_t n = counter.fetch_add(1);
  uint64_t t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  // The cut keeps a long file name from pushing the temporary name over the file system's limit.
  // temporaryWriterPid() refuses a longer base, so both limits must change together.
  std::string base = lastPathComponent(path).substr(0, 64);
  std::string dir = folderOf(path);
  return appendingPathComponent(dir, "." + base + std::string(kTemporaryMark) + std::to_string(::getpid()) +
                                         "-" + std::to_string(n) + "-" + std::to_string(t % 1000000007));
}

}  // namespace

// Follows symbolic links, so a dangling link counts as absent here although entryExists() finds
// it. Errors give false instead of an exception.
bool FileSystem::fileExists(const std::string& path) const {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

bool FileSystem::isDirectory(const std::string& path) const {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

// Resolves links and dot segments against the disk, so a path that does not exist gives nullopt.
std::optional<std::string> FileSystem::canonicalPath(const std::string& path) const {
  std::error_code ec;
  if (path.empty()) return std::nullopt;
  fs::path resolved = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return resolved.string();
}

bool FileSystem::createDirectory(const std::string& path, std::string* error) {
  if (path.empty()) return fail(error, "empty path");
  std::error_code ec;
  fs::create_directories(path, ec);
  std::error_code statEc;
  // The result is judged by whether the folder is there, not by `ec`, so one that existed already
  // or that another process just made counts as success. The separate code keeps the first error
  // for the message.
  if (fs::is_directory(path, statEc)) return true;
  return fail(error, "cannot create folder " + path + (ec ? ": " + ec.message() : ""));
}

namespace {
// Up to `length` bytes from `offset` of the open file, which it then closes.
std::optional<std::string> readAndClose(int fd, const std::string& path, uint64_t offset, size_t length,
                                        std::string* error) {
  std::string out;
  char buf[65536];
  // pread() takes an explicit position, so a short read simply continues after what `out` already
  // holds. From a file of 100 bytes, offset 90 and length 20 give 10 bytes, then 0 ends the loop:
  // a range past the end is shorter or empty, not an error.
  while (out.size() < length) {
    ssize_t n =
        ::pread(fd, buf, std::min(sizeof buf, length - out.size()), static_cast<off_t>(offset + out.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved before close(), which may set errno itself.
      int err = errno;
      ::close(fd);
      failErrno(error, "cannot read", path, err);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}
}  // namespace

std::optional<std::string> FileSystem::contents(const std::string& path, std::string* error) const {
  int fd = openRegular(path, O_RDONLY, error);
  if (fd < 0) return std::nullopt;
  // The largest size_t as length means reading until the end of the file, without relying on a
  // size taken beforehand.
  return told(path, readAndClose(fd, path, 0, std::numeric_limits<size_t>::max(), error));
}

std::optional<std::string> FileSystem::utf8Contents(const std::string& path, std::string* error) const {
  auto data = contents(path, error);
  if (!data) return std::nullopt;
  if (!isValidUtf8(*data)) {
    fail(error, path + " is not valid UTF-8");
    return std::nullopt;
  }
  return data;
}

// stat() follows links, so device, inode, size and time are those of the file a link points to.
std::optional<FileInfo> FileSystem::regularFileInfo(const std::string& path, std::string* error) const {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    failErrno(error, "cannot open", path, errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    fail(error, "cannot use " + path + ": not a regular file");
    return std::nullopt;
  }
  FileInfo info;
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
  info.size = static_cast<uint64_t>(st.st_size);
  // Seconds are widened to 64 bits before the multiplication; 5 s and 250 ns give 5000000250.
  info.modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return info;
}

std::optional<std::string> FileSystem::readRange(const std::string& path, uint64_t offset, size_t length,
                                                 std::string* error) const {
  int fd = openRegular(path, O_RDONLY, error);
  if (fd < 0) return std::nullopt;
  return told(path, readAndClose(fd, path, offset, length, error));
}

bool FileSystem::writeAtomically(const std::string& path, std::string_view data, std::string* error) {
  return putInPlace(path, data, true, error);
}

bool FileSystem::writeNewFileAtomically(const std::string& path, std::string_view data, std::string* error) {
  return putInPlace(path, data, false, error);
}

namespace {
// The temporary file at `temp` becomes `target` only where nothing stands: never over an entry
// that appeared meanwhile. A file system without the no-replace rename takes a hard link.
int renameWithoutReplacing(const std::string& temp, const std::string& target) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these two errors mean that the flag or the call is unsupported. Others, EEXIST among
  // them, are the final answer.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // link() also fails with EEXIST when the name is taken, so nothing is overwritten on this way
  // either. Both names lead to the same file until the temporary one is unlinked.
  if (::link(temp.c_str(), target.c_str()) != 0) return errno;
  ::unlink(temp.c_str());
  return 0;
}
}  // namespace

bool FileSystem::putInPlace(const std::string& path, std::string_view data, bool replace,
                            std::string* error) {
  if (path.empty()) return fail(error, "empty path");
  // Looks at `path` itself while `target` is the end of its links, so replacing through a dangling
  // link is still reported as Replaced.
  const bool existed = entryExists(path);
  const std::string target = finalLinkTarget(path);
  struct stat old;
  const bool targetExists = ::lstat(target.c_str(), &old) == 0;
  // An early refusal that spares the writing; the rename without replacing decides again at the
  // end.
  if (targetExists && !replace) return failErrno(error, "cannot create", path, EEXIST);
  if (targetExists && !S_ISREG(old.st_mode))
    return fail(error, "cannot replace " + path + ": not a regular file");
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = temporarySibling(target);
    // O_EXCL makes a taken name fail with EEXIST, and the next attempt gets a new one from the
    // counter. Mode 0600 keeps the content private until the old permissions are applied.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return failErrno(error, "cannot create a temporary file for", path, errno);
  }
  if (fd < 0) return fail(error, "cannot create a temporary file for " + path);

  // A replaced file keeps its permissions.
  if (targetExists) ::fchmod(fd, old.st_mode & 07777);

  int err = 0;
  if (!writeAll(fd, data)) err = errno;
  // The data must be on disk before the rename, or a crash could leave the final name on
  // incomplete content.
  if (!err && ::fsync(fd) != 0) err = errno;
  // Closed whatever happened before, but the first error is the one reported.
  if (::close(fd) != 0 && !err) err = errno;
  if (!err) {
    if (replace) {
      if (::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    } else {
      err = renameWithoutReplacing(temp, target);
    }
  }
  // The target has not been changed at this point, so dropping the temporary file restores the
  // earlier state.
  if (err) {
    ::unlink(temp.c_str());
    return failErrno(error, replace ? "cannot write" : "cannot create", path, err);
  }
  // The rename itself reaches the disk with the folder.
  int dirFd = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the rename has already taken place, so a folder that cannot be opened or synced
  // does not turn the result into a failure.
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  notify(existed && replace ? Change::Replaced : Change::Created, path, data);
  return true;
}

int FileSystem::removeStaleTemporaries(const std::string& folder,
                                       const std::function<bool(int pid)>& isRunning) {
  // Hidden names are asked for because the temporaries start with a dot. A folder that cannot be
  // listed counts as nothing removed.
  auto names = contentsOfDirectory(folder, false);
  if (!names) return 0;
  int removed = 0;
  for (const std::string& name : *names) {
    std::optional<int> pid = temporaryWriterPid(name);
    if (!pid || isRunning(*pid)) continue;
    std::string path = appendingPathComponent(folder, name);
    struct stat st;
    // lstat() does not follow links, so a link with a matching name is left alone, as are folders
    // and files of other users.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
    if (::unlink(path.c_str()) != 0) continue;
    notify(Change::Removed, path, {});
    ++removed;
  }
  return removed;
}

// Writes into the existing file, which keeps its inode, permissions and hard links. Unlike
// writeAtomically(), a failure midway leaves the file cut short.
bool FileSystem::writeFile(const std::string& path, std::string_view data, std::string* error) {
  if (path.empty()) return fail(error, "empty path");
  // Asked before the open, because O_CREAT would make the answer true in any case.
  const bool existed = entryExists(path);
  int fd = openRegular(path, O_WRONLY | O_CREAT, error, 0600);
  if (fd < 0) return false;
  int err = 0;
  // Emptied here and not with O_TRUNC, so that only a file accepted by openRegular() loses its
  // content.
  if (::ftruncate(fd, 0) != 0) err = errno;
  if (!err && !writeAll(fd, data)) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (err) return failErrno(error, "cannot write", path, err);
  notify(existed ? Change::Replaced : Change::Created, path, data);
  return true;
}

namespace {
// One append; what reached the file of a failed one is cut off again, so the file is as it was.
int appendOnce(int fd, std::string_view data) {
  size_t written = 0;
  while (written < data.size()) {
    ssize_t n = ::write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      // With O_APPEND the position stands just after the bytes last written. If 30 of 50 bytes
      // reached a file of 100, it is 130 and the cut goes back to 100.
      const off_t end = ::lseek(fd, 0, SEEK_CUR);
      if (written > 0 && end >= static_cast<off_t>(written)) {
        (void)!::ftruncate(fd, end - static_cast<off_t>(written));
      }
      return err;
    }
    written += static_cast<size_t>(n);
  }
  return 0;
}
}  // namespace

bool FileSystem::appendToExistingFile(const std::string& path, std::string_view data, std::string* error) {
  if (path.empty()) return fail(error, "empty path");
  // Without O_CREAT a missing file is an error, where appendToFile() creates it.
  int fd = openRegular(path, O_WRONLY | O_APPEND, error);
  if (fd < 0) return false;
  int err = appendOnce(fd, data);
  if (::close(fd) != 0 && !err) err = errno;
  if (err) return failErrno(error, "cannot append to", path, err);
  notify(Change::Appended, path, data);
  return true;
}

bool FileSystem::appendToFile(const std::string& path, std::string_view data, std::string* error) {
  if (path.empty()) return fail(error, "empty path");
  struct stat st;
  // stat() follows links, so an append that creates the missing target of a link is reported as
  // Created.
  const bool existed = ::stat(path.c_str(), &st) == 0;
  int fd = openRegular(path, O_WRONLY | O_APPEND | O_CREAT, error, 0600);
  if (fd < 0) return false;
  int err = appendOnce(fd, data);
  if (::close(fd) != 0 && !err) err = errno;
  if (err) return failErrno(error, "cannot append to", path, err);
  notify(existed ? Change::Appended : Change::Created, path, data);
  return true;
}

bool FileSystem::removeItem(const std::string& path, std::string* error) {
  if (path.empty()) return fail(error, "empty path");
  // Checked first because remove_all() does not treat a missing path as an error. A symbolic link
  // is removed itself, not what it points to.
  if (!entryExists(path)) return failErrno(error, "cannot remove", path, ENOENT);
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) return fail(error, "cannot remove " + path + ": " + ec.message());
  notify(Change::Removed, path, {});
  return true;
}

bool FileSystem::copyItem(const std::string& from, const std::string& to, std::string* error) {
  if (from.empty() || to.empty()) return fail(error, "empty path");
  if (!entryExists(from)) return failErrno(error, "cannot copy", from, ENOENT);
  // Even a dangling link at the destination stops the copy, so nothing is merged or replaced.
  if (entryExists(to)) return failErrno(error, "cannot copy to", to, EEXIST);
  std::error_code ec;
  // Links inside the source are copied as links and not followed.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) return fail(error, "cannot copy " + from + " to " + to + ": " + ec.message());
  // The copies are this program's files: owner-only, whatever the source allowed others.
  auto ownerOnly = [](const fs::path& p) {
    std::error_code permEc;
    // symlink_status() skips links, whose permission change would otherwise hit the file they
    // point to. Folders keep their mode; a file with 0755 ends at 0700.
    if (!fs::is_regular_file(fs::symlink_status(p, permEc))) return;
    fs::permissions(p, fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove, permEc);
  };
  ownerOnly(to);
  if (fs::is_directory(fs::symlink_status(to, ec))) {
    for (fs::recursive_directory_iterator it(to, ec), last; !ec && it != last; it.increment(ec))
      ownerOnly(it->path());
  }
  std::string copied;
  // Only a single file's content goes with the notification; a copied folder or link is announced
  // with empty data.
  if (fs::is_regular_file(fs::symlink_status(to, ec))) copied = contents(to).value_or(std::string());
  notify(Change::Created, to, copied);
  return true;
}

std::optional<std::vector<std::string>> FileSystem::contentsOfDirectory(const std::string& path,
                                                                        bool skipHidden) const {
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& entry : it) {
    std::string name = entry.path().filename().string();
    if (skipHidden && !name.empty() && name[0] == '.') continue;
    names.push_back(std::move(name));
  }
  // Directory order is unspecified, so sorting by bytes gives callers a stable list. An empty
  // vector means an empty folder, nullopt one that cannot be opened.
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// The length of the well-formed UTF-8 sequence that starts at `i`, 0 when none does there.
size_t utf8SequenceAt(std::string_view s, size_t i) {
  // `i` must lie inside `s`. For E2 82 AC the lead gives 2, the next byte makes 0x82 and the last
  // 0x20AC, so the length is 3.
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  size_t len;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;  // a continuation byte, an overlong lead (C0, C1) or F5..FF
  }
  // Written as a subtraction so that a sequence cut off by the end is refused before its bytes are
  // read.
  if (s.size() - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // E0 80 80 would decode to 0, which one byte can hold. Two-byte forms need no test because their
  // leads start at C2.
  if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000)) return 0;  // overlong
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;                            // surrogate
  // F4 may still lead past the limit: F4 90 80 80 decodes to 0x110000.
  if (cp > 0x10FFFF) return 0;
  return len;
}

}  // namespace

bool isValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t len = utf8SequenceAt(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Scanning resumes one byte after a bad one, so a truncated E2 82 before "B" becomes two
// replacement characters and then "B". The result can be up to three times as long as the input.
std::string validUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t len = utf8SequenceAt(s, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for the one byte that starts no sequence
      ++i;
      continue;
    }
    out.append(s.substr(i, len));
    i += len;
  }
  return out;
}

std::string_view utf8Prefix(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  // s[n] is the first byte dropped; while it is a continuation byte, the cut would split a
  // character. For "a" followed by E2 82 AC and a limit of 3, n goes from 3 to 1 and "a" remains.
  // The result is a view into `s`.
  size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

std::optional<int> temporaryWriterPid(std::string_view name) {
  // "." base kTemporaryMark pid "-" counter "-" stamp, the base 1 to 64 characters.
  if (name.size() < 2 || name[0] != '.') return std::nullopt;
  // Searched from the end because the base name may itself contain the mark. `mark - 1` is then
  // the length of the base.
  size_t mark = name.rfind(kTemporaryMark);
  if (mark == std::string_view::npos || mark < 2 || mark - 1 > 64) return std::nullopt;
  std::string_view rest = name.substr(mark + kTemporaryMark.size());
  std::string_view fields[3];
  for (int i = 0; i < 3; ++i) {
    // The last field takes everything left, so a further dash fails the digit test.
    // ".prefs.plist.tmp-4242-0-17" splits into 4242, 0 and 17 and gives 4242.
    size_t dash = i < 2 ? rest.find('-') : rest.size();
    if (dash == std::string_view::npos) return std::nullopt;
    fields[i] = rest.substr(0, dash);
    if (fields[i].empty() || fields[i].size() > 20 ||
        !std::all_of(fields[i].begin(), fields[i].end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    rest.remove_prefix(i < 2 ? dash + 1 : dash);
  }
  // Nine digits fit an int, so stoi() cannot overflow; refusing a leading zero also rules out pid
  // 0.
  if (fields[0].size() > 9 || fields[0][0] == '0') return std::nullopt;
  return std::stoi(std::string(fields[0]));
}

namespace {
// Without trailing slashes, except that the root stays "/".
std::string_view trimTrailingSlashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  return p;
}

// Position of the dot that starts the last component's extension, or npos.
size_t extensionDot(std::string_view trimmed) {
  size_t slash = trimmed.rfind('/');
  size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = trimmed.rfind('.');
  // A dot in an earlier folder, at the start of the name or at its very end starts no extension:
  // "d.x/file", ".profile" and "name." have none, while "a.tar.gz" has "gz".
  if (dot == std::string_view::npos || dot <= start || dot + 1 == trimmed.size())
    return std::string_view::npos;
  return dot;
}
}  // namespace

std::string lastPathComponent(std::string_view path) {
  std::string_view p = trimTrailingSlashes(path);
  if (p == "/") return "/";
  size_t slash = p.rfind('/');
  return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

std::string deletingLastPathComponent(std::string_view path) {
  std::string_view p = trimTrailingSlashes(path);
  if (p == "/") return "/";
  size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return "";
  // The slash is kept in the piece and trimmed afterwards, so "/a" gives "/" where "a" alone gives
  // an empty string.
  return std::string(trimTrailingSlashes(p.substr(0, slash + 1)));
}

std::string pathExtension(std::string_view path) {
  std::string_view p = trimTrailingSlashes(path);
  size_t dot = extensionDot(p);
  return dot == std::string_view::npos ? "" : std::string(p.substr(dot + 1));
}

// Trailing slashes go even when there is no extension: "/a/b.txt/" and "/a/b/" both give "/a/b".
std::string deletingPathExtension(std::string_view path) {
  std::string_view p = trimTrailingSlashes(path);
  size_t dot = extensionDot(p);
  return std::string(dot == std::string_view::npos ? p : p.substr(0, dot));
}

std::string appendingPathComponent(std::string_view path, std::string_view component) {
  while (!component.empty() && component.front() == '/') component.remove_prefix(1);
  std::string_view base = trimTrailingSlashes(path);
  // The component has already lost its leading slashes, so an empty path with "/b" gives the
  // relative "b".
  if (base.empty()) return std::string(component);
  if (component.empty()) return std::string(base);
  std::string out(base);
  // Only the root still ends in a slash after trimming, and it must not get a second one.
  if (out.back() != '/') out += '/';
  out += component;
  return out;
}

}  // namespace os
