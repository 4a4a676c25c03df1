#pragma once
// A host for tests that need only a few of its services: a test host overrides those it has, and
// every other service aborts the test program with its name, so a missing one shows at once.
// Login "tester", zone UTC, locale en_US, no modifier keys held.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os/host.h"

namespace support {

class PartialHost : public os::Host {
 public:
  // `name` names the host in the message ("the ui test host").
  explicit PartialHost(const char* name) : name_(name) {}

  os::Console& console() override { missing("console"); }
  os::NotificationCenter& defaultCenter() override { missing("default notification center"); }
  os::NotificationCenter& workspaceCenter() override { missing("workspace notification center"); }
  os::UserNotifications& userNotifications() override { missing("user notifications"); }
  os::UserDefaults& defaults() override { missing("defaults"); }
  os::FileSystem& files() override { missing("file system"); }
  const os::Folders& folders() const override { missing("folders"); }
  const os::Bundle& bundle() const override { missing("bundle"); }
  os::Processes& processes() override { missing("processes"); }
  os::Network& network() override { missing("network"); }
  os::Random& random() override { missing("random numbers"); }
  os::Workspace& workspace() override { missing("workspace"); }
  os::Devices& devices() override { missing("devices"); }
  os::Power& power() override { missing("power"); }
  os::Browsers& browsers() override { missing("browsers"); }
  os::HotKeys& hotKeys() override { missing("hot keys"); }
  os::LaunchAgents& launchAgents() override { missing("launch agents"); }
  os::Sounds& sounds() override { missing("sounds"); }
  std::string loginName() const override { return "tester"; }
  std::string timeZoneId() const override { return "UTC"; }
  std::string localeId() const override { return "en_US"; }
  uint64_t heldModifierFlags() const override { return 0; }
  void relaunch() override { missing("relaunch"); }

 private:
  [[noreturn]] void missing(const char* what) const {
    std::fprintf(stderr, "fatal: %s has no %s\n", name_, what);
    std::abort();
  }
  const char* name_;
};

}  // namespace support
