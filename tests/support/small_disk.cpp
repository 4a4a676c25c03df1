/*
 * Puts a tmpfs of limited size over a folder so that a test can run into a real ENOSPC. The
 * constructor reads the folder's tree into memory before the mount hides it, then writes it back
 * onto the tmpfs. fill() and makeRoom() grow and unlink one filler file there, and both do nothing
 * without a mount.
 */
#include "tests/support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/os/files.h"

namespace support {

namespace fs = std::filesystem;

namespace {

struct Kept {
  std::string relative;
  bool folder;
  std::string data;
  fs::perms perms;
};

// A folder comes before its contents in this walk, so replaying the list in order makes parents
// first. Symbolic links are not followed and, like special files, are left out.
std::vector<Kept> keep(const std::string& folder) {
  std::vector<Kept> kept;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    const std::string relative = fs::relative(it->path(), folder, ec).string();
    if (fs::is_directory(status)) {
      kept.push_back({relative, true, {}, status.permissions()});
    } else if (fs::is_regular_file(status)) {
      kept.push_back({relative, false, os::FileSystem().contents(it->path().string()).value_or(""),
                      status.permissions()});
    }
  }
  return kept;
}

}  // namespace

SmallDisk::SmallDisk(std::string folder, size_t bytes) : folder_(std::move(folder)) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  const std::vector<Kept> kept = keep(folder_);
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    error_ = "cannot mount a tmpfs on " + folder_ + " (" + std::strerror(errno) +
             "): the full-disk tests run as root";
    return;
  }
  mounted_ = true;
  for (const Kept& k : kept) {
    const std::string path = folder_ + "/" + k.relative;
    if (k.folder) {
      fs::create_directories(path, ec);
    } else if (!os::FileSystem().writeFile(path, k.data)) {
      error_ = "cannot copy " + k.relative + " onto the tmpfs";
    }
    fs::permissions(path, k.perms, ec);
  }
  filler_ = folder_ + "/.filler";
}

SmallDisk::~SmallDisk() {
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool SmallDisk::fill() {
  if (!mounted_) return false;
  // O_APPEND lets a repeated fill() continue behind what an earlier one wrote.
  int fd = ::open(filler_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return errno == ENOSPC;
  const std::string chunk(64 * 1024, 'x');
  bool full = false;
  // The size halves from 65536 down to 1. A larger write that fails only shows that this size no
  // longer fits, so the disk counts as full when a single byte gets ENOSPC.
  for (size_t size = chunk.size(); size > 0 && !full; size /= 2) {
    for (;;) {
      ssize_t n = ::write(fd, chunk.data(), size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        full = errno == ENOSPC && size == 1;
        break;
      }
    }
  }
  ::close(fd);
  return full;
}

void SmallDisk::makeRoom() {
  if (mounted_) ::unlink(filler_.c_str());
}

}  // namespace support
