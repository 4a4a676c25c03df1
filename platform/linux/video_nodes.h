#pragma once
// The video devices: the nodes "video<N>" of a device folder (/dev), their names from
// video4linux's folder in sysfs, and whether another process holds one open.
//
// Promises:
//  - nodes() lists the nodes in number order, as the folder holds them when asked; a node without
//    a sysfs name is named after its file. The folder is watched (inotify): it is read again, the
//    nodes' names with it, only after a "video" entry of it came or went, and until then nodes()
//    answers the same list.
//  - heldElsewhere(N): 1 when a process other than this one has the node open (a descriptor link
//    under /proc/<pid>/fd leads to it), 0 when none has, 0xFFFFFFFF when there is no such node.
//    Processes whose descriptors cannot be read (another user's, without privileges) are not seen.
//    Each node is watched for opens and closes: the /proc scan runs at the first question and
//    again only at the two questions after an open or a close of the node (an opener's descriptor
//    shows under /proc only just after its open is told), else the last answer stands.
//  - Where inotify is not to be had (the limit of descriptors or watches), every question reads
//    the folder or /proc afresh.
//  - No node is ever opened. Safe from any thread; copies share one watch.
#include <cstdint>
#include <memory>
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
                      std::string procFolder = "/proc");

  // Never null.
  std::shared_ptr<const std::vector<VideoNode>> nodes() const;
  uint32_t heldElsewhere(unsigned number) const;

 private:
  class Watch;
  std::shared_ptr<Watch> watch_;
};

}  // namespace linuxhost
