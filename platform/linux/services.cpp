/*
 * Writes console lines under one lock and plays bundled sounds by finding the file first and then
 * handing it to the first player that starts.
 */
#include "platform/linux/services.h"

#include <unistd.h>

#include <cstdio>

namespace linuxhost {

namespace {

bool isExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace

void StdoutConsole::print(std::string_view line) {
  // Text, newline and flush are separate calls; one lock over all three, shared by both streams,
  // keeps a line whole.
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void StdoutConsole::printError(std::string_view line) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

std::vector<BundleSounds::Player> BundleSounds::defaultPlayers() {
  return {{"/usr/bin/paplay", false}, {"/usr/bin/pw-play", false}, {"/usr/bin/aplay", true}};
}

bool BundleSounds::play(const std::string& name) {
  // A slash could lead the lookup out of the sounds' folder.
  if (name.empty() || name.find('/') != std::string::npos) return false;
  std::optional<std::string> file;
  bool wav = false;
  for (const char* type : {"wav", "mp3", "aiff", "m4a", "caf"}) {
    if ((file = bundle_.pathForResource(name, type))) {
      wav = std::string(type) == "wav";
      break;
    }
  }
  if (!file) return false;
  // A relative resources folder must not read as a player's option.
  if (file->front() == '-') file = "./" + *file;
  for (const Player& player : players_) {
    // An mp3 skips aplay even when it is the only player installed, and play() then returns false.
    if ((player.wavOnly && !wav) || !isExecutable(player.path)) continue;
    // True means the player started, not that the sound was heard; a failed start moves on to the
    // next player.
    if (processes_.spawnDetached(player.path, {*file})) return true;
  }
  return false;
}

}  // namespace linuxhost
