#pragma once
// Probes of the capture devices: whether an Apple-made camera (any camera on a host whose devices
// say every camera counts) or the built-in microphone is in use right now. Nothing is kept or cached: every
// call asks the host's devices afresh, so the probes may run on any thread.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/os/host.h"
#include "platform/os/value.h"

namespace app {

// A device status: 1 running in some process; this value when the query failed.
inline constexpr uint32_t kDeviceStatusQueryFailed = 0xFFFFFFFFu;

class AVMonitor {
 public:
  AVMonitor() = default;

  // The power assertions by process (pid text -> list of assertion dictionaries); nullopt when the
  // listing fails in any way.
  std::optional<os::Value> getSystemAssertionDic();
  // An "Apple Inc." camera (any, where every camera counts) runs somewhere; its maker and name
  // then go to the console, a line each.
  bool isACameraOn();
  // The first Apple device whose active input source is "imic" (its id, or the default input's
  // when it has none); the default audio input's id when none is; 0 when there is no default.
  uint32_t findBuiltInMic();
  // The device's object id; 0 when it has none.
  uint32_t getAVObjectID(const os::CaptureDevice& device);
  bool isMicOn();
  // The device's running-somewhere status (kDeviceStatusQueryFailed on any failure).
  uint32_t getMicState(uint32_t deviceId);
  uint32_t getCameraStatus(uint32_t deviceId);
};

// The one shared monitor, made on first use (thread-safe); never null. Program state: a relaunch
// makes a fresh one.
std::shared_ptr<AVMonitor> avmonitor();

}  // namespace app
