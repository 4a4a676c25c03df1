/*
 * Wraps the kernel's inotify queue: the constructor opens it, add() and remove() change what feeds
 * it, and drain() empties it through a callback.
 */
#include "platform/linux/file_watch.h"

#include <errno.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace linuxhost {

FileWatch::FileWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FileWatch::~FileWatch() {
  if (fd_ >= 0) close(fd_);
}

int FileWatch::add(const std::string& path, uint32_t mask) {
  if (fd_ < 0) return -1;
  return inotify_add_watch(fd_, path.c_str(), mask);
}

void FileWatch::remove(int watch) {
  if (fd_ >= 0 && watch >= 0) inotify_rm_watch(fd_, watch);
}

void FileWatch::drain(const std::function<void(int, uint32_t, std::string_view)>& seen) {
  if (fd_ < 0) return;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // With nothing left in the queue the non-blocking read fails with EAGAIN, which ends the loop.
    if (n <= 0) return;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      std::string_view name;
      // The kernel pads names with NULs, so len can exceed the text.
      if (event->len > 0) name = std::string_view(event->name, strnlen(event->name, event->len));
      seen(event->wd, event->mask, name);
      // len includes the padding: a 16-byte header with len 16 steps 32 bytes.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace linuxhost
