#pragma once
// The Linux host's smaller services: the console and the bundle's sounds. Each is safe to call
// from any thread.
#include <cstdint>
#include <functional>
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
  void printError(std::string_view line) override;

 private:
  std::mutex mutex_;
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
