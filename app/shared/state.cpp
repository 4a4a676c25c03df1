#include "app/shared/state.h"

#include <mutex>

#include "app/shared/AVMonitor.h"
#include "app/shared/build_settings.h"
#include "app/shared/controllers.h"
#include "platform/os/host.h"

namespace app {

namespace {
ProgramState initialState();

ProgramState& instance() {
  static ProgramState s = initialState();
  return s;
}

// Read from the host on first use by each program instance (a relaunch reads them again).
struct BundleNames {
  std::mutex mutex;
  bool read = false;
  std::string name;
  std::string identifier;
};
BundleNames& bundleNamesStorage() {
  static BundleNames n;
  return n;
}

BundleNames& bundleNames() {
  BundleNames& n = bundleNamesStorage();
  std::lock_guard<std::mutex> lock(n.mutex);
  if (!n.read) {
    const os::Bundle& b = os::Host::current().bundle();
    n.name = b.name;
    n.identifier = b.identifier;
    n.read = true;
  }
  return n;
}

void forgetBundleNames() {
  BundleNames& n = bundleNamesStorage();
  std::lock_guard<std::mutex> lock(n.mutex);
  n.read = false;
}

ProgramState initialState() {
  ProgramState s;
  s.emailID = build_settings::kSupportEmail;
  s.webhookUrl = build_settings::kWebhookUrl;
  return s;
}
}  // namespace

ProgramState& programState() { return instance(); }

void resetProgramState() {
  instance() = initialState();
  resetAvmonitor();
  // The screen controllers are program state too, held beside ProgramState.
  resetScreenControllers();
  forgetBundleNames();
}

const std::string& selfAppName() { return bundleNames().name; }
const std::string& mainAppBundelId() { return bundleNames().identifier; }

bool isTrueIn(const focusTypeEntry& entry, const char* key) {
  auto it = entry.find(key);
  return it != entry.end() && it->second.asBool() == std::optional<bool>(true);
}

const std::string* focusTypeName(const focusTypeEntry& entry) {
  auto it = entry.find("name");
  return it != entry.end() ? it->second.asString() : nullptr;
}

const char* caseName(CURRENTSTATE s) {
  switch (s) {
    case CURRENTSTATE::_NOTHING_: return "_NOTHING_";
    case CURRENTSTATE::_MORNING_HABIT_: return "_MORNING_HABIT_";
    case CURRENTSTATE::_EVENING_HABIT_: return "_EVENING_HABIT_";
    case CURRENTSTATE::_ACTIVITY_: return "_ACTIVITY_";
    case CURRENTSTATE::_SHUTOFFMAC_: return "_SHUTOFFMAC_";
    case CURRENTSTATE::_BREATHING_: return "_BREATHING_";
    case CURRENTSTATE::_ABORT_: return "_ABORT_";
    case CURRENTSTATE::_FOCUS_SUMMARY_: return "_FOCUS_SUMMARY_";
  }
  return "";
}

const char* caseName(ACTION a) {
  switch (a) {
    case ACTION::_READY_: return "_READY_";
    case ACTION::_RUNNING_: return "_RUNNING_";
    case ACTION::_FINISHED_: return "_FINISHED_";
  }
  return "";
}

const char* caseName(FocusModeTimeType t) {
  switch (t) {
    case FocusModeTimeType::_END_TIME_: return "_END_TIME_";
    case FocusModeTimeType::_SHUT_OFF_TIME_: return "_SHUT_OFF_TIME_";
    case FocusModeTimeType::_NONE_: return "_NONE_";
  }
  return "";
}

}  // namespace app
