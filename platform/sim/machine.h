#pragma once
// The simulated machine: what a test or scenario sets between steps (screens, applications,
// devices in use, other processes' power assertions, browsers), and the options a machine starts
// with. Plain data; sim::SimHost reads it and tells the program of changes.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/date.h"
#include "platform/os/host.h"
#include "platform/ui/backend.h"

namespace sim {

struct MachineApplication {
  std::string name;  // the localized name
  std::string path;  // the bundle path
  int pid = 0;
  std::string bundleIdentifier;  // empty: none
  bool hidden = false;
  // A window that matches no desktop entry names either or both; then `path` is its program's
  // file and only identifies it (as the front application), and it has no bundle.
  std::string windowClass;
  std::string executable;
};

// A power assertion held by another process.
struct MachineAssertion {
  std::string process;  // the process name
  std::string type;     // e.g. "PreventUserIdleDisplaySleep"
  int pid = 0;          // 0: the running application of that name's, else a made-up one
};

// A capture device of the machine's own listing (in place of the built-in camera or microphone):
// objectId is what the device answers to "connectionID" (0: it does not answer), inputSourceId
// an audio device's active input source (none: no source). The host hands the device out as it
// is here.
struct MachineDevice : os::CaptureDevice {
  bool inUse = false;
  bool queryFails = false;  // its running-somewhere query fails (0xFFFFFFFF)
};

struct Machine {
  // Ids stay as given; keep them while a screen stays connected.
  std::vector<ui::Screen> screens{ui::Screen{1, ui::Rect(0, 0, 1920, 1080)}};
  // The front application's bundle path (on Linux its desktop entry's); empty: none. Its localized
  // name is the last path component without its extension (or the running application's name when
  // it is listed).
  std::string frontApplication = "/usr/share/applications/org.gnome.Nautilus.desktop";
  // Other applications, in the workspace's order; the program's own is added by the host. At
  // first the desktop's file manager alone.
  std::vector<MachineApplication> runningApplications{MachineApplication{
      "Files", "/usr/share/applications/org.gnome.Nautilus.desktop", 101, "org.gnome.Nautilus"}};
  // The applications installed besides those of runningApplications that have a bundle (a
  // running one is installed too), in the order a name is looked up in.
  std::vector<os::InstalledApplication> installedApplications;
  // The built-in microphone (object 2, "imic") and camera (object 1), both "Apple Inc.".
  bool microphoneInUse = false;
  bool cameraInUse = false;
  // Capture devices in the platform's order; nullopt: the built-in one alone. A running-somewhere
  // query for an object no device has (0 included) fails.
  std::optional<std::vector<MachineDevice>> videoDevices;
  std::optional<std::vector<MachineDevice>> audioDevices;
  // A host whose video devices all count as the user's camera (as on Linux).
  bool everyCameraCounts = false;
  // The default audio input: the audio device with this object id (none when no device has it);
  // nullopt: the first audio device.
  std::optional<uint32_t> defaultAudioInput;
  std::vector<MachineAssertion> assertions;
  // The assertion listing fails (no dictionary).
  bool assertionListingFails = false;
  // Browser name -> the front window's active tab address; a browser not listed cannot be read. A
  // listed one answers a request to move its tab at the same moment, as a main-queue item of its
  // own, and its tab moves then.
  std::map<std::string, std::string> browsers;
};

struct MachineOptions {
  std::string timeZone = "UTC";
  std::string locale = "en_US";
  os::Date startWallTime = os::Date::fromSeconds(1704096000);  // 2024-01-01 08:00:00 UTC, a Monday
  std::vector<ui::Screen> screens{ui::Screen{1, ui::Rect(0, 0, 1920, 1080)}};
  std::string loginName = "user";
  std::string bundleIdentifier = "app.quorvel.Quorvel";
  std::string bundleName = "Quorvel";
  // The bundle's resources (the repository's resources/ folder, passed in by the caller); empty:
  // an empty folder inside the bundle.
  std::string resourcesPath;
  uint64_t randomSeed = 1;
  std::string systemVersion = "6.1.0";
};

}  // namespace sim
