#pragma once
// Other processes' idle and sleep inhibitors, shaped as the power assertions by process: the pid as
// text -> an array of dictionaries with "AssertionTrueType" and "Process Name".
//
//  - logind's ListInhibitors (system bus): "block" inhibitors only (a "delay" one keeps nothing
//    awake). One that takes "idle" is "PreventUserIdleDisplaySleep", one that takes "sleep" but not
//    "idle" is "PreventUserIdleSystemSleep"; others (shutdown, keys) are left out. The process name
//    is the holder's /proc/<pid>/comm, else the name it gave logind.
//  - The GNOME session manager's GetInhibitors (session bus), where it runs: the idle flag (8) and
//    the suspend flag (4) map the same way; the name is the inhibitor's application id, the pid its
//    client's, "0" when it has no client.
//  - nullopt when neither list could be had.
//  - Each list ends within kInhibitorListMs, however many inhibitors it has and however slow its
//    bus: what is not in by then is left out (the session manager's list is asked one inhibitor at
//    a time). The whole listing so ends within twice that.
#include <optional>

#include "platform/linux/bus_link.h"
#include "platform/os/value.h"

namespace linuxhost {

inline constexpr const char* kDisplaySleepTrueType = "PreventUserIdleDisplaySleep";
inline constexpr const char* kSystemSleepTrueType = "PreventUserIdleSystemSleep";
inline constexpr int kInhibitorListMs = 500;

class IdleInhibitors {
 public:
  IdleInhibitors(BusLink& session, BusLink& system) : session_(session), system_(system) {}
  std::optional<os::Value> byProcess();

 private:
  bool addLogind(os::Value::Dict& out);
  bool addSessionManager(os::Value::Dict& out);

  BusLink& session_;
  BusLink& system_;
};

}  // namespace linuxhost
