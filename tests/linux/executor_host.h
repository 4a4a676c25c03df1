#pragma once
// A host with the real executor and clock and no other service: for tests of threads and timers.
// Any other service aborts when asked for.
#include <cstdio>
#include <cstdlib>

#include "platform/linux/executor.h"
#include "platform/os/host.h"

namespace linuxtest {

class ExecutorHost : public os::Host {
 public:
  linuxhost::ThreadExecutor& threads() { return executor_; }

  os::Executor& executor() override { return executor_; }
  os::Clock& clock() override { return clock_; }
  os::Console& console() override { unused("console"); }
  os::NotificationCenter& defaultCenter() override { unused("defaultCenter"); }
  os::NotificationCenter& workspaceCenter() override { unused("workspaceCenter"); }
  os::UserNotifications& userNotifications() override { unused("userNotifications"); }
  os::UserDefaults& defaults() override { unused("defaults"); }
  os::FileSystem& files() override { unused("files"); }
  const os::Folders& folders() const override { unused("folders"); }
  const os::Bundle& bundle() const override { unused("bundle"); }
  os::Processes& processes() override { unused("processes"); }
  os::Network& network() override { unused("network"); }
  os::Random& random() override { unused("random"); }
  os::Workspace& workspace() override { unused("workspace"); }
  os::Devices& devices() override { unused("devices"); }
  os::Power& power() override { unused("power"); }
  os::Browsers& browsers() override { unused("browsers"); }
  os::HotKeys& hotKeys() override { unused("hotKeys"); }
  os::LaunchAgents& launchAgents() override { unused("launchAgents"); }
  os::Sounds& sounds() override { unused("sounds"); }
  std::string loginName() const override { return "tester"; }
  std::string timeZoneId() const override { return "UTC"; }
  std::string localeId() const override { return "en_US"; }
  std::string systemVersion() const override { return "0.0.0"; }
  uint64_t heldModifierFlags() const override { return 0; }
  void relaunch() override { unused("relaunch"); }
  void trace(const nlohmann::json&) override {}

 private:
  [[noreturn]] static void unused(const char* what) {
    std::fprintf(stderr, "fatal: the executor test host has no %s\n", what);
    std::abort();
  }

  // The executor goes first: its threads may still read the clock while they are joined.
  linuxhost::SteadyClock clock_;
  linuxhost::ThreadExecutor executor_;
};

}  // namespace linuxtest
