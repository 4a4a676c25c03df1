#pragma once
// The display-sleep assertions on Linux. Ours: org.freedesktop.ScreenSaver's Inhibit on the session
// bus (application "Quorvel", the reason the assertion's name); where that service does not answer,
// logind's idle inhibitor on the system bus, its descriptor held until the release; where neither
// answers, the assertion is only recorded and the standard error says so once. Others': the idle
// and sleep inhibitors that logind and the session manager list (IdleInhibitors).
//
// Every assertion gets an identifier of ours (never 0), whichever way it went; releasing an
// unknown identifier does nothing. The program asks only for the display's assertion, so type and
// level are not told apart: each assertion is one idle inhibitor. Each bus call ends within
// kBusCallTimeoutMs. Safe from any thread.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/linux/bus_link.h"
#include "platform/linux/idle_inhibitors.h"
#include "platform/os/host.h"

namespace linuxhost {

inline constexpr const char* kInhibitApplicationName = "Quorvel";

class InhibitingPower : public os::Power {
 public:
  InhibitingPower() : inhibitors_(session_, system_) {}
  ~InhibitingPower() override;

  uint32_t createAssertion(const std::string& type, int level, const std::string& name) override;
  void releaseAssertion(uint32_t id) override;
  std::optional<os::Value> assertionsByProcess() override { return inhibitors_.byProcess(); }

  enum class Way { ScreenSaver, Logind, Recorded };
  // How the assertion `id` is held; nullopt when it is not.
  std::optional<Way> heldBy(uint32_t id);

 private:
  struct Held {
    Way way = Way::Recorded;
    uint32_t cookie = 0;  // the screen saver's
    int fd = -1;          // logind's
  };
  Held inhibit(const std::string& reason);
  void uninhibit(const Held& held);

  BusLink session_{BusLink::Bus::Session};
  BusLink system_{BusLink::Bus::System};
  IdleInhibitors inhibitors_;
  std::mutex mutex_;
  uint32_t nextId_ = 1;
  std::map<uint32_t, Held> held_;
  bool toldUnheld_ = false;
};

}  // namespace linuxhost
