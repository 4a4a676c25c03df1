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

// The Qt platform a session's windows go on, chosen before the QApplication is made.
struct PlatformChoice {
  std::string platform;    // "xcb", or empty: Qt's own choice stands
  std::string compositor;  // the Wayland compositor as found ("" when none or unknown)
};
// On a Wayland session whose Xwayland answers, X11 where the compositor keeps an X11 full-screen
// window above every other window (mutter and GNOME Shell, KWin; by $XDG_CURRENT_DESKTOP, GNOME
// or KDE, when the compositor is unknown). A QT_QPA_PLATFORM the user set always stands.
// `answers` tells whether a display's socket takes a connection.
PlatformChoice choosePlatform(const std::function<const char*(const char*)>& env,
                              const std::function<bool(const std::string&)>& answers,
                              const std::string& compositor);
// What the program says once at the start where it stays on Wayland on `compositor` and its
// covering screens may not hold there: mutter's and KWin's put a newly opened window above them
// (only Xwayland holds there), an unknown compositor's rules are not known. Empty off Wayland's
// platform (`platform` another than "" or wayland..., or `waylandSession` false) and on sway,
// where covers taken away are put up again.
std::string coverHoldWarning(bool waylandSession, const std::string& platform, const std::string& compositor);
// The executable's file name of the process that serves the Wayland socket `path`; "" when it
// cannot be told.
std::string socketServer(const std::string& path);
// On this process: the compositor found at $WAYLAND_DISPLAY, and QT_QPA_PLATFORM set to the
// choice. Call before any thread reads the environment.
PlatformChoice chooseSessionPlatform();

// Whether the Wayland compositor at $WAYLAND_DISPLAY answers a round trip (wl_display.sync)
// within `seconds`: its session goes on. False without one.
bool waylandSessionAnswers(double seconds);
// Where the windows go on X11 ($QT_QPA_PLATFORM "xcb", or none and no Wayland display there):
// whether the X display at $DISPLAY takes a connection ($XAUTHORITY's), tried again until
// `seconds` have passed, each try bounded by them too. True at once where nothing is to wait
// for: windows on Wayland, or no $DISPLAY.
bool awaitXDisplay(double seconds);

}  // namespace desktop
