#pragma once
// The video devices: the nodes "video<N>" of a device folder (/dev), their names from
// video4linux's folder in sysfs, and whether another process holds one open.
//
// Promises:
//  - nodes() lists the nodes in number order, read afresh at each call; a node without a sysfs
//    name is named after its file.
//  - heldElsewhere(N): 1 when a process other than this one has the node open (a descriptor link
//    under /proc/<pid>/fd leads to it), 0 when none has, 0xFFFFFFFF when there is no such node.
//    Processes whose descriptors cannot be read (another user's, without privileges) are not seen.
//  - Nothing is opened but the folders; safe from any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace linuxhost {

struct VideoNode {
  unsigned number = 0;
  std::string path;
  std::string name;
  std::string maker;  // the USB device's manufacturer, "" when unknown
};

class VideoNodes {
 public:
  explicit VideoNodes(std::string devFolder = "/dev", std::string sysFolder = "/sys/class/video4linux",
                      std::string procFolder = "/proc")
      : dev_(std::move(devFolder)), sys_(std::move(sysFolder)), proc_(std::move(procFolder)) {}

  std::vector<VideoNode> nodes() const;
  uint32_t heldElsewhere(unsigned number) const;

 private:
  std::string dev_;
  std::string sys_;
  std::string proc_;
};

}  // namespace linuxhost
