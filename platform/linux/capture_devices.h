#pragma once
// The capture devices of a Linux desktop: the sound server's sources (PulseSources) as the audio
// devices, the video nodes (VideoNodes) as the video devices. One identifier space covers both:
// a source is its server index + 1, a video node 0x80000000 + its number, so an identifier names
// the same device while it exists and never 0.
//
// A source's maker is its device.vendor.name, its input source its active port; a video node's
// maker is its USB manufacturer. Every answer comes from what PulseSources and VideoNodes keep up
// to date as the machine changes: the lists are visited as they were last made, made again only
// when the sources or the nodes changed. Safe from any thread.
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/linux/pulse_sources.h"
#include "platform/linux/video_nodes.h"
#include "platform/os/host.h"

namespace linuxhost {

inline constexpr uint32_t kVideoIdBase = 0x80000000u;

class CaptureDevices : public os::Devices {
 public:
  explicit CaptureDevices(VideoNodes video = VideoNodes(), PulseRetry retry = {})
      : sound_(retry), video_(std::move(video)) {}

  bool findVideoDevice(const Visit& visit) override;
  bool findAudioDevice(const Visit& visit) override;
  std::optional<os::CaptureDevice> defaultAudioInput() override;
  uint32_t isRunningSomewhere(uint32_t objectId) override;
  // A video node's maker is its USB manufacturer: no node is told apart as the built-in camera.
  bool everyCameraCounts() const override { return true; }

 private:
  using List = std::shared_ptr<const std::vector<os::CaptureDevice>>;
  // The devices of the sources' or the nodes' list, made once for each list.
  template <class From>
  struct Made {
    std::shared_ptr<const std::vector<From>> from;
    List devices = std::make_shared<const std::vector<os::CaptureDevice>>();
  };
  template <class From>
  bool find(Made<From>& made, std::shared_ptr<const std::vector<From>> from, const Visit& visit);

  PulseSources sound_;
  VideoNodes video_;
  std::mutex mutex_;
  Made<VideoNode> videoMade_;
  Made<PulseSource> soundMade_;
};

}  // namespace linuxhost
