#include "platform/linux/video_nodes.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace linuxhost {

namespace {

// N of "video<N>", or -1.
long videoNumber(const char* file) {
  std::string name(file);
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

}  // namespace

std::vector<VideoNode> VideoNodes::nodes() const {
  std::vector<VideoNode> found;
  DIR* folder = opendir(dev_.c_str());
  if (!folder) return found;
  while (dirent* entry = readdir(folder)) {
    long number = videoNumber(entry->d_name);
    if (number < 0) continue;
    VideoNode node;
    node.number = static_cast<unsigned>(number);
    node.path = dev_ + "/" + entry->d_name;
    const std::string sys = sys_ + "/" + entry->d_name;
    node.name = firstLine(sys + "/name");
    if (node.name.empty()) node.name = entry->d_name;
    // The node's device is the USB interface; the manufacturer is the USB device's, one up.
    node.maker = firstLine(sys + "/device/../manufacturer");
    found.push_back(std::move(node));
  }
  closedir(folder);
  std::sort(found.begin(), found.end(),
            [](const VideoNode& a, const VideoNode& b) { return a.number < b.number; });
  return found;
}

uint32_t VideoNodes::heldElsewhere(unsigned number) const {
  const std::string node = dev_ + "/video" + std::to_string(number);
  char resolved[PATH_MAX];
  if (!realpath(node.c_str(), resolved)) return 0xFFFFFFFF;
  const std::string target(resolved);
  const std::string self = std::to_string(getpid());

  DIR* processes = opendir(proc_.c_str());
  if (!processes) return 0xFFFFFFFF;
  bool held = false;
  while (!held) {
    dirent* process = readdir(processes);
    if (!process) break;
    if (!isNumber(process->d_name) || self == process->d_name) continue;
    const std::string fdFolder = proc_ + "/" + process->d_name + "/fd";
    DIR* fds = opendir(fdFolder.c_str());
    if (!fds) continue;
    while (dirent* fd = readdir(fds)) {
      if (!isNumber(fd->d_name)) continue;
      char link[PATH_MAX];
      ssize_t n = readlink((fdFolder + "/" + fd->d_name).c_str(), link, sizeof link);
      if (n <= 0 || static_cast<size_t>(n) != target.size()) continue;
      if (target.compare(0, target.size(), link, static_cast<size_t>(n)) == 0) {
        held = true;
        break;
      }
    }
    closedir(fds);
  }
  closedir(processes);
  return held ? 1 : 0;
}

}  // namespace linuxhost
