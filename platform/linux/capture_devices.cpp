/*
 * Turns video nodes and sound sources into capture devices that share one identifier space, and
 * turns an identifier back into the node number or source index it came from. Both searches go
 * through find(), which keeps a converted list per kind under the mutex.
 */
#include "platform/linux/capture_devices.h"

namespace linuxhost {

namespace {
constexpr uint32_t kFailed = 0xFFFFFFFF;

// The device a node or a source is, when its identifier fits its half of the space.
std::optional<os::CaptureDevice> deviceOf(const VideoNode& node) {
  // The node's number is added to the base, so node 2 becomes 0x80000002; a number of 0x80000000
  // or more would not fit 32 bits.
  if (node.number >= kVideoIdBase) return std::nullopt;
  return os::CaptureDevice{kVideoIdBase + node.number, node.maker, node.name, std::nullopt};
}

std::optional<os::CaptureDevice> deviceOf(const PulseSource& source) {
  if (source.index + 1 >= kVideoIdBase) return std::nullopt;
  return os::CaptureDevice{source.index + 1, source.vendor, source.description, source.activePort};
}
}  // namespace

template <class From>
bool CaptureDevices::find(Made<From>& made, std::shared_ptr<const std::vector<From>> from,
                          const Visit& visit) {
  List devices;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Compares the list pointers, not their contents. Holding the old list in `from` keeps its
    // address from being reused by a newer one.
    if (made.from != from) {
      std::vector<os::CaptureDevice> list;
      if (from)
        for (const From& each : *from)
          if (std::optional<os::CaptureDevice> device = deviceOf(each)) list.push_back(std::move(*device));
      made = {std::move(from), std::make_shared<const std::vector<os::CaptureDevice>>(std::move(list))};
    }
    // Sharing the list lets the visitor run without the lock, even while another thread replaces
    // it.
    devices = made.devices;
  }
  for (const os::CaptureDevice& device : *devices)
    if (visit(device)) return true;
  return false;
}

bool CaptureDevices::findVideoDevice(const Visit& visit) { return find(videoMade_, video_.nodes(), visit); }

bool CaptureDevices::findAudioDevice(const Visit& visit) {
  return find(soundMade_, sound_.snapshot(), visit);
}

std::optional<os::CaptureDevice> CaptureDevices::defaultAudioInput() {
  std::optional<PulseSource> source = sound_.defaultSource();
  return source ? deviceOf(*source) : std::nullopt;
}

uint32_t CaptureDevices::isRunningSomewhere(uint32_t objectId) {
  if (objectId == 0) return kFailed;
  if (objectId >= kVideoIdBase) return video_.heldElsewhere(objectId - kVideoIdBase);
  return sound_.recordedElsewhere(objectId - 1);
}

}  // namespace linuxhost
