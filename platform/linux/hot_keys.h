#pragma once
// System-wide shortcuts on the session's desktop.
//
// Promises:
//  - X11 ($DISPLAY, not a Wayland session): a key is a passive grab on the root window of the
//    display's first screen, for every combination of NumLock and CapsLock, so it fires whatever
//    those locks are. Command is Super (Mod4), Option Alt (Mod1). The key code is a ui::Key's; it
//    becomes the X key codes that the keyboard map gives its keysym. A combination another
//    client holds, a key with no keysym on this keyboard, or a display that cannot be opened is
//    refused (0), and nothing of it stays grabbed.
//  - Presses and releases are read on a thread of their own and handed to the main queue; a
//    registration gone by the time its turn comes hears nothing.
//  - A Wayland session ($WAYLAND_DISPLAY, or XDG_SESSION_TYPE=wayland) where the program runs on
//    X11 (QT_QPA_PLATFORM=xcb, Xwayland's $DISPLAY): grabbed as on X11; they are heard while an
//    X11 window has the keyboard.
//  - Any other Wayland session, or no display at all: nothing is registered, and the standard
//    error says so once per instance.
//  Register and unregister on the main thread. The display is opened at the first registration,
//  with the environment as it is then.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/os/host.h"

namespace linuxhost {

class SessionHotKeys : public os::HotKeys {
 public:
  SessionHotKeys();
  ~SessionHotKeys() override;
  SessionHotKeys(const SessionHotKeys&) = delete;
  SessionHotKeys& operator=(const SessionHotKeys&) = delete;

  uint32_t registerHotKey(uint32_t keyCode, uint32_t modifiers,
                          std::function<void(os::HotKeyEvent)> handler) override;
  void unregisterHotKey(uint32_t id) override;

 private:
  class X11;
  std::unique_ptr<X11> x11_;
  bool refusalSaid_ = false;
};

}  // namespace linuxhost
