#pragma once
// What changed in watched files and folders since it was last asked (inotify), for a caller that
// keeps an answer until the files it came from change.
//
// Promises:
//  - A FileWatch holds one inotify descriptor, non-blocking and closed on exec; `usable()` is
//    false when none could be made (the limit of descriptors), and then nothing is ever told.
//  - add() watches a path for the events of `mask` (IN_* bits) and gives its watch number, -1
//    when it cannot be watched (it does not exist, the limit of watches); a symbolic link is
//    followed unless the mask holds IN_DONT_FOLLOW. remove() ends a watch.
//  - drain() hands each event queued since the last drain to `seen`, in order, with the watch's
//    number, the event's mask and the entry's name in a watched folder ("" for the path itself),
//    and never waits. A queue that overflowed is told once as watch -1 with IN_Q_OVERFLOW: then
//    anything may have changed.
//  - fd() is the descriptor, readable while events wait, for a loop that sleeps on it.
//  - Not thread-safe: its owner serialises the calls.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace linuxhost {

class FileWatch {
 public:
  FileWatch();
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  bool usable() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int add(const std::string& path, uint32_t mask);
  void remove(int watch);
  void drain(const std::function<void(int watch, uint32_t mask, std::string_view name)>& seen);

 private:
  int fd_ = -1;
};

}  // namespace linuxhost
