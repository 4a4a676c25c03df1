#pragma once
// Whether the program can show windows: a display server named in the environment (Wayland's
// WAYLAND_DISPLAY or X11's DISPLAY) whose socket is there, unless QT_QPA_PLATFORM picks a platform
// that draws nowhere (offscreen, minimal, ...). A remote X11 display ("host:0") is taken on trust.
#include <functional>
#include <string>

namespace desktop {

struct DisplayCheck {
  bool available = false;
  std::string reason;  // why not, for one line on the standard error; empty when available
};

// `env` reads a variable (nullptr when unset); `exists` tells whether a path exists.
DisplayCheck checkDisplay(const std::function<const char*(const char*)>& env,
                          const std::function<bool(const std::string&)>& exists);
// On this process's environment and file system; a display's socket counts only when it takes a
// connection (one left behind by a server that is gone does not, and Qt would abort on it).
DisplayCheck checkDisplay();

}  // namespace desktop
