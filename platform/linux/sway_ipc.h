#pragma once
// sway's own IPC (the i3 protocol on the socket $SWAYSOCK names): sway, the window manager of its
// Xwayland, does not iconify an X11 window that asks for it, but hides one in its scratchpad when
// told to there.
//
// Promises:
//  - fromEnvironment(): a client of the socket $SWAYSOCK names; nullopt when it names none.
//  - hideX11Window(window): sway moves that Xwayland window to its scratchpad, where the person
//    shows it again with sway's "scratchpad show"; true once sway says it did.
//  - moveFocusedFloat(pid, x, y): sway moves its focused window, where it is a floating one of
//    process `pid`, to x, y of the layout of all its outputs; true once sway says it did.
//  Each waits for sway's answer at most a second.
//  Safe from any thread: each call is a connection of its own.
#include <cstdint>
#include <optional>
#include <string>

namespace linuxhost {

class SwayIpc {
 public:
  static std::optional<SwayIpc> fromEnvironment();
  bool hideX11Window(uint32_t window) const;
  bool moveFocusedFloat(int64_t pid, int x, int y) const;

 private:
  explicit SwayIpc(std::string socket) : socket_(std::move(socket)) {}
  // A RUN_COMMAND; whether sway ran every command of it.
  bool run(const std::string& command) const;

  std::string socket_;
};

}  // namespace linuxhost
