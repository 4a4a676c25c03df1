/*
 * Lists video device nodes and tells whether another process holds one open, keeping both answers
 * until inotify reports a change. Each question locks the shared Watch and first runs catchUp(),
 * which drains the pending events, marks what they made stale and rebuilds the list if needed.
 * heldElsewhere() then scans the descriptor links under the proc folder only when the node's state
 * calls for it.
 */
#include "platform/linux/video_nodes.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/linux/file_watch.h"

namespace linuxhost {

namespace {

// N of "video<N>", or -1.
long videoNumber(const char* file) {
  std::string name(file);
  // Five characters are "video" without a number; more than 14 would be over nine digits. The rest
  // fits a long and an unsigned, so stol() cannot overflow.
  if (name.rfind("video", 0) != 0 || name.size() == 5 || name.size() > 14) return -1;
  for (size_t i = 5; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return -1;
  return std::stol(name.substr(5));
}

std::string firstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

bool isNumber(const char* text) {
  if (!*text) return false;
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}

std::vector<VideoNode> readNodes(const std::string& dev, const std::string& sys) {
  std::vector<VideoNode> found;
  DIR* folder = opendir(dev.c_str());
  if (!folder) return found;
  while (dirent* entry = readdir(folder)) {
    long number = videoNumber(entry->d_name);
    if (number < 0) continue;
    VideoNode node;
    node.number = static_cast<unsigned>(number);
    node.path = dev + "/" + entry->d_name;
    const std::string device = sys + "/" + entry->d_name;
    node.name = firstLine(device + "/name");
    if (node.name.empty()) node.name = entry->d_name;
    // The node's device is the USB interface; the manufacturer is the USB device's, one up.
    node.maker = firstLine(device + "/device/../manufacturer");
    found.push_back(std::move(node));
  }
  closedir(folder);
  // readdir() gives no order of its own.
  std::sort(found.begin(), found.end(),
            [](const VideoNode& a, const VideoNode& b) { return a.number < b.number; });
  return found;
}

// Whether a process other than this one has a descriptor whose link reads `target`.
bool openElsewhere(const std::string& proc, const std::string& target) {
  const std::string self = std::to_string(getpid());
  DIR* processes = opendir(proc.c_str());
  if (!processes) return false;
  bool held = false;
  while (!held) {
    dirent* process = readdir(processes);
    if (!process) break;
    // Only all-digit entries are processes, and this one's own descriptors do not count.
    if (!isNumber(process->d_name) || self == process->d_name) continue;
    const std::string fdFolder = proc + "/" + process->d_name + "/fd";
    DIR* fds = opendir(fdFolder.c_str());
    // The process may have ended since it was listed, or its descriptors may be closed to this
    // user.
    if (!fds) continue;
    while (dirent* fd = readdir(fds)) {
      if (!isNumber(fd->d_name)) continue;
      char link[PATH_MAX];
      ssize_t n = readlink((fdFolder + "/" + fd->d_name).c_str(), link, sizeof link);
      // The link text has no terminating NUL, so it is compared by length and then by bytes.
      if (n <= 0 || static_cast<size_t>(n) != target.size()) continue;
      if (target.compare(0, target.size(), link, static_cast<size_t>(n)) == 0) {
        held = true;
        break;
      }
    }
    closedir(fds);
  }
  closedir(processes);
  return held;
}

constexpr uint32_t kFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kNodeEvents = IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_DELETE_SELF;
// The scan after an open, and one more: the opener's descriptor is installed just after the event.
constexpr int kScansAfterAChange = 2;

}  // namespace

class VideoNodes::Watch {
 public:
  Watch(std::string dev, std::string sys, std::string proc)
      : dev_(std::move(dev)), sys_(std::move(sys)), proc_(std::move(proc)) {}

  // The list handed out is never edited: catchUp() puts a new one in its place, so a caller may go
  // on reading the old one without the lock.
  std::shared_ptr<const std::vector<VideoNode>> nodes() {
    std::lock_guard<std::mutex> lock(mutex_);
    catchUp();
    return list_;
  }

  uint32_t heldElsewhere(unsigned number) {
    std::lock_guard<std::mutex> lock(mutex_);
    catchUp();
    auto node =
        std::find_if(list_->begin(), list_->end(), [&](const VideoNode& n) { return n.number == number; });
    if (node == list_->end()) return 0xFFFFFFFF;
    // catchUp() fills nodes_ with the numbers of list_, so this entry exists.
    Node& state = nodes_[number];
    // A watched node starts with two scans due: the first question scans and leaves 1, the second
    // leaves 0, and the third answers from `held`. Without a watch every question scans.
    if (state.watch < 0 || state.scansDue > 0) {
      if (state.scansDue > 0) --state.scansDue;
      char resolved[PATH_MAX];
      // The links under /proc show the resolved path, so a device path that goes through a
      // symbolic link would not match as it stands.
      if (!realpath(node->path.c_str(), resolved)) return 0xFFFFFFFF;
      state.held = openElsewhere(proc_, resolved);
    }
    return state.held ? 1 : 0;
  }

 private:
  struct Node {
    int watch = -1;
    int scansDue = kScansAfterAChange;
    bool held = false;
  };

  // Takes in what changed since the last question (mutex_ held).
  void catchUp() {
    files_.drain([this](int watch, uint32_t mask, std::string_view name) {
      // Events were lost, so the list and each node's held state are in doubt.
      if (watch < 0) {  // the queue overflowed
        listed_ = false;
        for (auto& [number, node] : nodes_) node.scansDue = kScansAfterAChange;
      } else if (watch == folderWatch_) {
        if (name.substr(0, 5) == "video" || (mask & (IN_DELETE_SELF | IN_MOVE_SELF))) listed_ = false;
        if (mask & IN_IGNORED) folderWatch_ = -1;
      } else {
        // Two names may lead to one node and so share a watch, hence no stop at the first match.
        for (auto& [number, node] : nodes_) {
          if (node.watch != watch) continue;
          if (mask & (IN_OPEN | IN_CLOSE)) node.scansDue = kScansAfterAChange;
          if (mask & IN_IGNORED) node.watch = -1;
          if (mask & (IN_DELETE_SELF | IN_IGNORED)) listed_ = false;
        }
      }
    });
    if (folderWatch_ < 0 && files_.usable()) {
      folderWatch_ = files_.add(dev_, kFolderEvents);
      // Read once the watch is in place, so that no later change goes unseen.
      listed_ = false;
    }
    // Unwatched, the folder is read at every question.
    if (listed_ && folderWatch_ >= 0) return;
    // Reads the folder anew and carries over what is known of each number. A node whose watch is
    // unchanged keeps its last answer and its scans due; a new or replaced one starts over with
    // two scans.
    list_ = std::make_shared<const std::vector<VideoNode>>(readNodes(dev_, sys_));
    listed_ = true;
    std::map<unsigned, Node> kept;
    for (const VideoNode& node : *list_) {
      auto known = nodes_.find(node.number);
      Node state = known != nodes_.end() ? known->second : Node{};
      // The same watch while the name leads to the same node; a node made anew is another.
      const int watch = files_.add(node.path, kNodeEvents);
      if (watch != state.watch) {
        state.watch = watch;
        state.scansDue = kScansAfterAChange;
      }
      kept[node.number] = state;
    }
    // A node renamed keeps its watch under its new number.
    for (auto& [number, node] : nodes_) {
      if (node.watch < 0) continue;
      bool inUse = false;
      // Looked up by watch and not by number: when video0 becomes video2, adding video2 gives the
      // same watch again, and removing it for the vanished number would leave video2 unwatched.
      for (const auto& [keptNumber, keptNode] : kept) inUse = inUse || keptNode.watch == node.watch;
      if (!inUse) files_.remove(node.watch);
    }
    nodes_ = std::move(kept);
  }

  const std::string dev_;
  const std::string sys_;
  const std::string proc_;
  std::mutex mutex_;
  FileWatch files_;
  int folderWatch_ = -1;
  bool listed_ = false;
  std::shared_ptr<const std::vector<VideoNode>> list_ = std::make_shared<const std::vector<VideoNode>>();
  // By node number; replaced together with list_.
  std::map<unsigned, Node> nodes_;
};

VideoNodes::VideoNodes(std::string devFolder, std::string sysFolder, std::string procFolder)
    : watch_(std::make_shared<Watch>(std::move(devFolder), std::move(sysFolder), std::move(procFolder))) {}

std::shared_ptr<const std::vector<VideoNode>> VideoNodes::nodes() const { return watch_->nodes(); }

uint32_t VideoNodes::heldElsewhere(unsigned number) const { return watch_->heldElsewhere(number); }

}  // namespace linuxhost
