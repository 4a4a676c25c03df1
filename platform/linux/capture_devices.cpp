#include "platform/linux/capture_devices.h"

namespace linuxhost {

namespace {
constexpr uint32_t kFailed = 0xFFFFFFFF;

os::CaptureDevice deviceOf(const PulseSource& source) {
  return os::CaptureDevice{source.index + 1, source.vendor, source.description, source.activePort};
}
}  // namespace

std::vector<os::CaptureDevice> CaptureDevices::videoDevices() {
  std::vector<os::CaptureDevice> devices;
  for (const VideoNode& node : video_.nodes())
    if (node.number < kVideoIdBase)
      devices.push_back({kVideoIdBase + node.number, node.maker, node.name, std::nullopt});
  return devices;
}

std::vector<os::CaptureDevice> CaptureDevices::audioDevices() {
  std::vector<os::CaptureDevice> devices;
  if (auto sources = sound_.sources())
    for (const PulseSource& source : *sources)
      if (source.index + 1 < kVideoIdBase) devices.push_back(deviceOf(source));
  return devices;
}

std::optional<os::CaptureDevice> CaptureDevices::defaultAudioInput() {
  std::optional<PulseSource> source = sound_.defaultSource();
  if (!source || source->index + 1 >= kVideoIdBase) return std::nullopt;
  return deviceOf(*source);
}

uint32_t CaptureDevices::isRunningSomewhere(uint32_t objectId) {
  if (objectId == 0) return kFailed;
  if (objectId >= kVideoIdBase) return video_.heldElsewhere(objectId - kVideoIdBase);
  return sound_.recordedElsewhere(objectId - 1);
}

}  // namespace linuxhost
