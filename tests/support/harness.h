#pragma once
// The test harness: the program on a fresh simulated machine, driven like a user would, with
// readers for everything it leaves behind.
//
// Promises:
//  - One Harness owns one sim::SimHost (installed as os::Host for the harness's life) and starts
//    the program at construction unless told not to.
//  - User input (click, type, key, status-item click) is one main-context item between
//    main-queue items, followed by running what is ready at the same instant (sim::Driver).
//    Input that finds nothing to act on fails the test and returns false.
//  - An alert that no test answered fails the test with the alert's message (and takes the
//    first button); so does an "error" event of the host (unless failOnHostErrors is off).
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/network.h"
#include "platform/sim/driver.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_host.h"
#include "platform/ui/application.h"
#include "platform/ui/geometry.h"
#include "platform/ui/view.h"

namespace ui {
class Alert;
}

namespace support {

struct HarnessOptions {
  std::string timeZone = "UTC";
  std::string locale = "en_US";
  // Local wall time "yyyy-MM-dd HH:mm:ss"; 2024-01-01 is a Monday.
  std::string start = "2024-01-01 08:00:00";
  std::vector<ui::Rect> screens{ui::Rect(0, 0, 1920, 1080)};
  // Empty: app::quorvelProgram().
  ui::Program program;
  // False: the test stores defaults or files first and calls launch().
  bool launch = true;
  bool failOnHostErrors = true;
  uint64_t randomSeed = 1;
};

struct Notification {
  std::string title;
  std::string body;
};

class Harness {
 public:
  explicit Harness(HarnessOptions options = {});
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  sim::SimHost& host() { return *host_; }
  sim::Driver& driver() { return driver_; }

  // --- program instances
  // Starts an instance (the next number) over the machine's defaults and files.
  void launch();
  bool isRunning() const { return host_->isProgramRunning(); }
  int instance() const { return host_->instance(); }
  // A termination request from outside (a log-out); true when the instance ended.
  bool terminate();
  // The session ends under the program, which is not asked (a log-out or shutdown on Linux).
  bool endSession();
  // A termination request from outside, then a launch. Only a program that grants the request
  // restarts (Quorvel declines every one it did not start itself, as terminate() sees); a refused
  // one fails the test, saying so.
  bool restart();
  // After the program asked for a relaunch and ended: lets the second pass that the host waits
  // before starting it; true when a new instance runs.
  bool completeRelaunch();

  // --- time
  void advance(double seconds);
  // Local wall time "yyyy-MM-dd HH:mm:ss"; false (and a failure) when it is not ahead or not a time.
  bool advanceTo(const std::string& localWallTime);
  // Local wall time now, "yyyy-MM-dd HH:mm:ss.SSS".
  std::string now() { return host_->timestamp(); }

  // --- input
  bool click(const std::string& name);
  // Whether click(name) would find something to press (no failure).
  bool canClick(const std::string& name) const;
  bool type(const std::string& identifier, const std::string& text);
  // Picks the item titled `title` in the pop-up button `popup`.
  bool choose(const std::string& popup, const std::string& title);
  // ui::KeyCode and ui::ModifierFlags.
  bool key(uint16_t keyCode, uint64_t modifierFlags = 0);
  bool clickStatusItem();

  // --- alerts
  void answerNextAlert(int buttonIndex);
  // Runs inside the alert's modal loop (it may click, advance, ...); a negative result takes the
  // button it clicked.
  void answerNextAlertWith(std::function<int(ui::Alert&)> responder);

  // --- the machine
  const sim::Machine& machine() const { return host_->machine(); }
  void setMachine(sim::Machine machine);
  void setFrontApplication(const std::string& bundlePath);

  // --- what the program left behind
  // The debug log's lines without their time stamps, as the file holds them now.
  std::vector<std::string> debugLog() const;
  // The statistics file's rows without the header row (RFC 4180 records, as written).
  std::vector<std::string> statisticsRows() const;
  std::vector<std::string> console() const;
  std::vector<Notification> notifications() const;
  std::vector<std::string> sounds() const;
  const std::vector<os::HttpRequest>& requests() const { return host_->requests(); }
  // "platform" events, of one operation ("launchAgentLoad", "hide", ...) when `op` is given.
  std::vector<sim::Event> platformOperations(const std::string& op = {}) const;
  // Every event of that name ("alert", "window", "defaults", ...).
  std::vector<sim::Event> events(const std::string& name) const;
  nlohmann::ordered_json snapshot() const { return driver_.snapshot(); }

  // The view with this identifier (visible windows first), as T; nullptr when none or another kind.
  template <class T = ui::View>
  T* find(const std::string& identifier) const {
    return dynamic_cast<T*>(sim::Driver::findView(identifier));
  }

  // --- files and defaults
  os::UserDefaults& defaults() { return host_->defaults(); }
  // "<applicationSupport>/<bundle identifier>", the program's own folder.
  std::string appSupportFolder() const;
  std::string debugLogPath() const { return appSupportFolder() + "/Debug_Logs.txt"; }
  std::string statisticsPath() const { return appSupportFolder() + "/qvrlStats.csv"; }
  // Writes a file (making its folders); false (and a failure) when it cannot.
  bool writeFile(const std::string& path, const std::string& text);

 private:
  bool check(const std::string& what, const std::string& problem);
  HarnessOptions options_;
  std::unique_ptr<sim::SimHost> host_;
  sim::Driver driver_;
};

}  // namespace support
