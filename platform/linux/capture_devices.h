#pragma once
// The capture devices of a Linux desktop: the sound server's sources (PulseSources) as the audio
// devices, the video nodes (VideoNodes) as the video devices. One identifier space covers both:
// a source is its server index + 1, a video node 0x80000000 + its number, so an identifier names
// the same device while it exists and never 0.
//
// A source's maker is its device.vendor.name, its input source its active port; a video node's
// maker is its USB manufacturer. The audio answers come at once from what PulseSources keeps up to
// date; the video ones are read afresh (a /proc scan per video status). Safe from any thread.
#include <cstdint>

#include "platform/linux/pulse_sources.h"
#include "platform/linux/video_nodes.h"
#include "platform/os/host.h"

namespace linuxhost {

inline constexpr uint32_t kVideoIdBase = 0x80000000u;

class CaptureDevices : public os::Devices {
 public:
  explicit CaptureDevices(VideoNodes video = VideoNodes(), PulseRetry retry = {})
      : sound_(retry), video_(std::move(video)) {}

  std::vector<os::CaptureDevice> videoDevices() override;
  std::vector<os::CaptureDevice> audioDevices() override;
  std::optional<os::CaptureDevice> defaultAudioInput() override;
  uint32_t isRunningSomewhere(uint32_t objectId) override;
  // A video node's maker is its USB manufacturer: no node is told apart as the built-in camera.
  bool everyCameraCounts() const override { return true; }

 private:
  PulseSources sound_;
  VideoNodes video_;
};

}  // namespace linuxhost
