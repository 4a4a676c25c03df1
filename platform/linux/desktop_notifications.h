#pragma once
// User notifications through the desktop's notification server: org.freedesktop.Notifications'
// Notify on the session bus (GDBus), from Quorvel.
//
// Promises:
//  - The title is the summary, sent as it stands: the protocol makes the summary plain text. The
//    body is sent with <, > and & escaped when the server says it reads markup in bodies
//    ("body-markup" in GetCapabilities), else as it stands; either way it shows as plain text.
//  - The default sound is the "sound-name" hint "message-new-instant" (the freedesktop sound
//    theme's name for a new message); without it, the "suppress-sound" hint.
//  - deliver() never waits for the bus: a thread of this object's own makes the calls (BusLink's,
//    each within its time-out), one at a time in order.
//  - No session bus, or a bus or server that does not take the notification: the standard error
//    says so once for each of those two kinds, the notification is dropped and the program runs on.
//  Safe to call from any thread.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/linux/bus_link.h"
#include "platform/os/host.h"

namespace linuxhost {

class DesktopNotifications : public os::UserNotifications {
 public:
  DesktopNotifications() = default;
  // Drops what has not gone out yet; waits for a call under way.
  ~DesktopNotifications() override;
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  void deliver(const std::string& title, const std::string& body, bool defaultSound) override;

 private:
  struct Item {
    std::string title, body;
    bool sound = false;
  };
  void run();
  // On the worker thread.
  void send(const Item& item);
  void fail(const std::string& kind, const std::string& detail);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> queue_;
  bool stopping_ = false;
  std::thread worker_;
  BusLink bus_{BusLink::Bus::Session};
  std::set<std::string> said_;  // the worker's
};

}  // namespace linuxhost
