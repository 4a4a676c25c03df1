#include "platform/linux/services.h"

#include <unistd.h>

#include <cstdio>

#include "platform/os/notifications.h"
#include "platform/os/runloop.h"

namespace linuxhost {

namespace {

bool isExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace

void StdoutConsole::print(std::string_view line) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void DesktopNotifications::deliver(const std::string& title, const std::string& body, bool /*defaultSound*/) {
  if (isExecutable(tool_)) {
    // "--" ends the options, so a title that begins with "-" stays a title.
    std::vector<std::string> args{"--app-name=Quorvel", "--", title};
    if (!body.empty()) args.push_back(body);
    if (processes_.spawnDetached(tool_, args)) return;
  }
  std::fprintf(stderr, "notification: %s%s%s\n", title.c_str(), body.empty() ? "" : " - ", body.c_str());
}

bool LinuxWorkspace::openUrl(const std::string& url) {
  static const std::string kTool = "/usr/bin/xdg-open";
  if (url.empty() || !isExecutable(kTool)) return false;
  return processes_.spawnDetached(kTool, {url});
}

void LinuxWorkspace::activateSelf() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = true;
  }
  os::NotificationCenter* center = &center_;
  os::DispatchQueue::main().async(
      [center] { center->post(os::notification_names::kDidActivateApplication); });
}

bool LinuxWorkspace::isSelfActive() {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}

uint32_t RecordedPower::createAssertion(const std::string& type, int level, const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  uint32_t id = nextId_++;
  if (nextId_ == 0) nextId_ = 1;  // 0 is never an assertion
  held_[id] = Assertion{type, level, name};
  return id;
}

void RecordedPower::releaseAssertion(uint32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_.erase(id);
}

size_t RecordedPower::heldAssertions() {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_.size();
}

std::vector<BundleSounds::Player> BundleSounds::defaultPlayers() {
  return {{"/usr/bin/paplay", false}, {"/usr/bin/pw-play", false}, {"/usr/bin/aplay", true}};
}

bool BundleSounds::play(const std::string& name) {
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
    if ((player.wavOnly && !wav) || !isExecutable(player.path)) continue;
    if (processes_.spawnDetached(player.path, {*file})) return true;
  }
  return false;
}

}  // namespace linuxhost
