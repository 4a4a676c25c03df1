/*
 * Asks the host which capture devices are in use and reduces the answers to yes or no. The camera
 * and microphone probes pick a device, take its object id and pass it to runningSomewhere(), which
 * turns a missing host or an exception into a status value. avmonitor() hands out one shared
 * instance held in the program state.
 */
#include "app/shared/AVMonitor.h"

#include <mutex>

#include "app/shared/state.h"

namespace app {

namespace {
constexpr const char* kAppleMaker = "Apple Inc.";
constexpr const char* kBuiltInInputSource = "imic";

// Callers compare the result with 1, so a failed query reads as not running and they need no
// handler for it.
uint32_t runningSomewhere(uint32_t deviceId) {
  if (!os::Host::isInstalled()) return kDeviceStatusQueryFailed;
  try {
    return os::Host::current().devices().isRunningSomewhere(deviceId);
  } catch (...) {
    return kDeviceStatusQueryFailed;
  }
}
}  // namespace

std::optional<os::Value> AVMonitor::getSystemAssertionDic() {
  if (!os::Host::isInstalled()) return std::nullopt;
  try {
    return os::Host::current().power().assertionsByProcess();
  } catch (...) {
    return std::nullopt;
  }
}

bool AVMonitor::isACameraOn() {
  if (!os::Host::isInstalled()) return false;
  os::Devices& devices = os::Host::current().devices();
  const bool anyCounts = devices.everyCameraCounts();
  return devices.findVideoDevice([&](const os::CaptureDevice& device) {
    if (getCameraStatus(getAVObjectID(device)) != 1) return false;
    // Unless the host counts every camera, a running camera of another maker is passed over and
    // does not make the answer yes.
    if (!anyCounts && device.manufacturer != kAppleMaker) return false;
    os::Console& log = os::Host::current().console();
    log.print(device.manufacturer);
    log.print(device.localizedName);
    return true;
  });
}

uint32_t AVMonitor::findBuiltInMic() {
  if (!os::Host::isInstalled()) return 0;
  os::Devices& devices = os::Host::current().devices();
  uint32_t builtIn = 0;
  const bool passed = devices.findAudioDevice([&](const os::CaptureDevice& device) {
    if (device.manufacturer != kAppleMaker || device.inputSourceId != kBuiltInInputSource) return false;
    builtIn = getAVObjectID(device);
    return true;
  });
  // A matching microphone with id 0 ends the search but is not used; the default input is asked
  // instead.
  if (passed && builtIn != 0) return builtIn;
  std::optional<os::CaptureDevice> device = devices.defaultAudioInput();
  return device ? getAVObjectID(*device) : 0;
}

uint32_t AVMonitor::getAVObjectID(const os::CaptureDevice& device) { return device.objectId; }

bool AVMonitor::isMicOn() {
  uint32_t id = findBuiltInMic();
  // An id of 0 means no device, so no status is queried for it.
  return id != 0 && getMicState(id) == 1;
}

uint32_t AVMonitor::getMicState(uint32_t deviceId) { return runningSomewhere(deviceId); }

uint32_t AVMonitor::getCameraStatus(uint32_t deviceId) { return runningSomewhere(deviceId); }

std::shared_ptr<AVMonitor> avmonitor() {
  // Held across both the test and the creation, so two threads making the first call get the same
  // monitor.
  std::lock_guard lock(madeOnceLock());
  std::shared_ptr<AVMonitor>& monitor = programState().avmonitor;
  if (!monitor) monitor = std::make_shared<AVMonitor>();
  return monitor;
}

}  // namespace app
