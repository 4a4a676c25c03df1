/*
 * Holds the installed host and the parts of the host interface that need no platform.
 * Host::current() hands out the pointer install() stored, so install() has to come first. A host
 * that does not override its login items, crash reporter or updater gets shared defaults that
 * report failure or do nothing.
 */
#include "platform/os/host.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace os {

namespace {
Host* g_host = nullptr;
}

// Borrowed, not owned: the host must outlive its last use through current(). Installing null makes
// isInstalled() false again.
void Host::install(Host* host) { g_host = host; }

Host& Host::current() {
  // A reference cannot stand for "no host", so the program ends here.
  if (!g_host) {
    std::fprintf(stderr, "fatal: no host installed\n");
    std::abort();
  }
  return *g_host;
}

bool Host::isInstalled() { return g_host != nullptr; }

namespace {

class NoLoginItems final : public LoginItems {
 public:
  std::optional<std::vector<LoginItem>> snapshot() override { return std::nullopt; }
  std::optional<std::string> resolve(const LoginItem&) override { return std::nullopt; }
  bool insert(const std::string&, const std::optional<LoginItem>&) override { return false; }
  bool remove(const LoginItem&) override { return false; }
};

class NoCrashReporter final : public CrashReporter {
 public:
  void start(const std::string&, bool) override {}
};

class NoUpdater final : public Updater {
 public:
  void checkInBackground() override {}
  void checkUserInitiated() override {}
  void setWillRelaunchHandler(std::function<void()>) override {}
};

}  // namespace

// Stateless, so one of each serves every host.
LoginItems& Host::loginItems() {
  static NoLoginItems none;
  return none;
}

CrashReporter& Host::crashReporter() {
  static NoCrashReporter none;
  return none;
}

Updater& Host::updater() {
  static NoUpdater none;
  return none;
}

namespace {
std::vector<CaptureDevice> copied(bool (Devices::*find)(const Devices::Visit&), Devices& devices) {
  std::vector<CaptureDevice> list;
  (devices.*find)([&list](const CaptureDevice& device) {
    list.push_back(device);
    // False keeps the visit going; true would end the list at its first device.
    return false;
  });
  return list;
}
}  // namespace

std::vector<CaptureDevice> Devices::videoDevices() { return copied(&Devices::findVideoDevice, *this); }
std::vector<CaptureDevice> Devices::audioDevices() { return copied(&Devices::findAudioDevice, *this); }

std::optional<std::string> Bundle::pathForResource(const std::string& resource,
                                                   const std::string& type) const {
  std::string file = resourcesPath + "/" + resource;
  // "page" with "html" gives "page.html"; an empty type adds no dot.
  if (!type.empty()) file += "." + type;
  // With an error code, a failed lookup counts as no file instead of throwing.
  std::error_code ec;
  if (std::filesystem::is_regular_file(file, ec)) return file;
  return std::nullopt;
}

}  // namespace os
