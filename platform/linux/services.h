#pragma once
// The Linux host's smaller services. No display server is used yet, so what needs one answers as
// "nothing there": no front or running applications, no capture devices, no browser tabs, no hot
// keys. Each is safe to call from any thread.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/processes.h"
#include "platform/os/host.h"

namespace linuxhost {

// Whole lines on the standard output, flushed at once; lines from different threads never mix.
class StdoutConsole : public os::Console {
 public:
  void print(std::string_view line) override;

 private:
  std::mutex mutex_;
};

// A desktop notification through /usr/bin/notify-send when it is installed (title and body are
// argument vector elements, never a command line), else a line on the standard error.
class DesktopNotifications : public os::UserNotifications {
 public:
  explicit DesktopNotifications(os::Processes& processes, std::string tool = "/usr/bin/notify-send")
      : processes_(processes), tool_(std::move(tool)) {}
  void deliver(const std::string& title, const std::string& body, bool defaultSound) override;

 private:
  os::Processes& processes_;
  std::string tool_;
};

class LinuxWorkspace : public os::Workspace {
 public:
  LinuxWorkspace(os::Processes& processes, os::NotificationCenter& workspaceCenter)
      : processes_(processes), center_(workspaceCenter) {}

  std::optional<os::RunningApplication> frontmostApplication() override { return std::nullopt; }
  std::vector<os::RunningApplication> runningApplications() override { return {}; }
  bool hide(int) override { return false; }
  bool launchApplication(const std::string&) override { return false; }
  // Hands the address to xdg-open as one argument; false when xdg-open is not installed.
  bool openUrl(const std::string& url) override;
  // Marks this program active (it starts inactive) and posts did-activate on the main queue.
  void activateSelf() override;
  bool isSelfActive() override;

 private:
  os::Processes& processes_;
  os::NotificationCenter& center_;
  std::mutex mutex_;
  bool active_ = false;
};

class NoDevices : public os::Devices {
 public:
  std::vector<os::CaptureDevice> videoDevices() override { return {}; }
  std::vector<os::CaptureDevice> audioDevices() override { return {}; }
  std::optional<os::CaptureDevice> defaultAudioInput() override { return std::nullopt; }
  // There is no device to ask about.
  uint32_t isRunningSomewhere(uint32_t) override { return 0xFFFFFFFF; }
};

// Assertions are recorded only: nothing keeps the machine awake yet.
class RecordedPower : public os::Power {
 public:
  uint32_t createAssertion(const std::string& type, int level, const std::string& name) override;
  void releaseAssertion(uint32_t id) override;
  std::optional<os::Value> assertionsByProcess() override { return os::Value::dict(); }
  size_t heldAssertions();

 private:
  struct Assertion {
    std::string type;
    int level;
    std::string name;
  };
  std::mutex mutex_;
  uint32_t nextId_ = 1;
  std::map<uint32_t, Assertion> held_;
};

class NoBrowsers : public os::Browsers {
 public:
  std::optional<std::string> activeTabUrl(const std::string&) override { return std::nullopt; }
  bool setActiveTabUrl(const std::string&, const std::string&) override { return false; }
};

class NoHotKeys : public os::HotKeys {
 public:
  uint32_t registerHotKey(uint32_t, uint32_t, std::function<void()>) override { return 0; }
  void unregisterHotKey(uint32_t) override {}
};

// Plays a sound the bundle holds (wav, mp3, aiff, m4a or caf, in that order of preference) with
// the first installed player that takes it: paplay, pw-play, then aplay for wav only. The file is
// the player's one argument (no shell); the player runs detached and is reaped, so play() does not
// wait for the sound. False when the sound is missing, its name is not a plain name, or no
// player is installed or could be started.
class BundleSounds : public os::Sounds {
 public:
  struct Player {
    std::string path;
    bool wavOnly = false;
  };
  static std::vector<Player> defaultPlayers();

  // Without `processes` the players are started through a PosixProcesses of its own.
  explicit BundleSounds(const os::Bundle& bundle, os::Processes* processes = nullptr,
                        std::vector<Player> players = defaultPlayers())
      : bundle_(bundle), processes_(processes ? *processes : ownProcesses_), players_(std::move(players)) {}
  bool play(const std::string& name) override;

 private:
  const os::Bundle& bundle_;
  PosixProcesses ownProcesses_;
  os::Processes& processes_;
  std::vector<Player> players_;
};

}  // namespace linuxhost
