/*
 * Finds out which display the program can use and whether its server really answers, and picks
 * Qt's platform from that. The environment gives a socket path, which is probed by connecting to
 * it; the process at the other end names the compositor, and that name decides whether X11 is
 * preferred over Wayland. The decisions take the environment and the probe as arguments, while
 * thin wrappers pass in the real ones. chooseSessionPlatform() hands its result on through
 * QT_QPA_PLATFORM, so it has to run before Qt's application object is built.
 */
#include "platform/desktop/display.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace desktop {
namespace {

bool set(const char* v) { return v != nullptr && *v != '\0'; }

// QT_QPA_PLATFORM's platform without its options ("xcb", "wayland-egl", ...); "" for Qt's choice.
std::string platformKind(const std::function<const char*(const char*)>& env) {
  const std::string platform = set(env("QT_QPA_PLATFORM")) ? env("QT_QPA_PLATFORM") : "";
  // Without a colon find() gives npos and the whole value is kept.
  return platform.substr(0, platform.find(':'));
}

// ":0", ":0.0" or "unix:0" -> the local socket's path; "" for a display over the network.
std::string x11Socket(const std::string& display) {
  std::string rest;
  if (display.rfind("unix:", 0) == 0)
    rest = display.substr(5);
  else if (!display.empty() && display[0] == ':')
    rest = display.substr(1);
  else
    return {};
  // The screen number is cut off: ":0.0" leaves "0.0", then "0", and the path becomes
  // /tmp/.X11-unix/X0.
  std::string number = rest.substr(0, rest.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return {};
  return "/tmp/.X11-unix/X" + number;
}

std::string waylandSocket(const std::function<const char*(const char*)>& env) {
  if (!set(env("WAYLAND_DISPLAY"))) return {};
  std::string name = env("WAYLAND_DISPLAY");
  // An absolute name is the path itself. Otherwise it is joined to the runtime directory:
  // "wayland-0" under /run/user/1000 gives /run/user/1000/wayland-0.
  return name[0] == '/' ? name : (set(env("XDG_RUNTIME_DIR")) ? env("XDG_RUNTIME_DIR") : "") + ("/" + name);
}

// Compositors that keep an X11 full-screen window above the windows opened after it.
bool holdsX11Covers(const std::string& compositor) {
  return compositor == "mutter" || compositor == "gnome-shell" || compositor == "kwin_wayland" ||
         compositor == "kwin_wayland_wrapper";
}

// Compares whole entries of a colon-separated list, so `name` must be given in upper case:
// "ubuntu:GNOME" is read as UBUNTU, then GNOME.
bool desktopNamed(const std::string& desktops, const std::string& name) {
  size_t start = 0;
  while (start <= desktops.size()) {
    size_t end = desktops.find(':', start);
    if (end == std::string::npos) end = desktops.size();
    std::string one = desktops.substr(start, end - start);
    for (char& c : one) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (one == name) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Wayland is tried first when the platform allows both. A Wayland socket that fails the test is
// not an error yet, as X11 may still do. The message is filled in only when the display is not
// usable.
DisplayCheck checkDisplay(const std::function<const char*(const char*)>& env,
                          const std::function<bool(const std::string&)>& exists) {
  const std::string kind = platformKind(env);
  bool wantsWayland = kind.empty() || kind.rfind("wayland", 0) == 0;
  bool wantsX11 = kind.empty() || kind == "xcb";
  if (!wantsWayland && !wantsX11)
    return {false, "QT_QPA_PLATFORM=" + std::string(env("QT_QPA_PLATFORM")) + " shows no windows"};

  if (wantsWayland && set(env("WAYLAND_DISPLAY"))) {
    if (exists(waylandSocket(env))) return {true, {}};
  }
  if (wantsX11 && set(env("DISPLAY"))) {
    std::string display = env("DISPLAY");
    std::string socket = x11Socket(display);
    // A display over the network has no local path to test, so it is taken as usable.
    if (socket.empty() || exists(socket)) return {true, {}};
    return {false, "the display " + display + " is not there"};
  }
  return {false, "no display (neither WAYLAND_DISPLAY nor DISPLAY is usable)"};
}

namespace {

// Whether a server takes a connection at `address` of `length`; true when no socket can be made.
bool connects(const sockaddr_un& address, socklen_t length) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Without a socket nothing can be learned, and a server that may be there is not reported as
  // missing.
  if (fd < 0) return true;
  bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  ::close(fd);
  return ok;
}

// A display server's socket that answers; a socket file left by a server that is gone does not,
// and Qt would abort the program on it. An X server on Linux also listens on the abstract name of
// its socket's path, which its clients try first: it answers there though the file is gone (a
// cleaned /tmp) or another's.
bool answers(const std::string& path) {
  sockaddr_un address{};
  // A path too long for the address cannot be probed and counts as answering. The extra byte is
  // the leading zero of the abstract name.
  if (path.size() + 1 >= sizeof(address.sun_path)) return true;
  address.sun_family = AF_UNIX;
  // The first byte stays zero, which marks an abstract name on Linux. The length passed below must
  // end with the name, since further zeros would be part of it: for /tmp/.X11-unix/X0 that is 1 +
  // 17 bytes after the offset.
  std::memcpy(address.sun_path + 1, path.c_str(), path.size());
  if (path.rfind("/tmp/.X11-unix/", 0) == 0 &&
      connects(address, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size())))
    return true;
  std::error_code ec;
  // Only a socket can be connected to; for anything else, existence decides, so a missing path
  // gives false.
  if (!std::filesystem::is_socket(path, ec)) return std::filesystem::exists(path, ec);
  std::memset(address.sun_path, 0, sizeof(address.sun_path));
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return connects(address, sizeof(address));
}

}  // namespace

DisplayCheck checkDisplay() {
  return checkDisplay([](const char* name) { return std::getenv(name); }, answers);
}

// Either leaves the platform empty, which means Qt's own choice, or sets it to "xcb". A platform
// the user has set is never overruled, and X11 is chosen only when both the Wayland and the X11
// socket answer.
PlatformChoice choosePlatform(const std::function<const char*(const char*)>& env,
                              const std::function<bool(const std::string&)>& answers,
                              const std::string& compositor) {
  PlatformChoice choice{{}, compositor};
  if (set(env("QT_QPA_PLATFORM"))) return choice;
  const std::string wayland = waylandSocket(env);
  if (wayland.empty() || !answers(wayland) || !set(env("DISPLAY"))) return choice;
  const std::string x11 = x11Socket(env("DISPLAY"));
  if (x11.empty() || !answers(x11)) return choice;
  const std::string desktops = set(env("XDG_CURRENT_DESKTOP")) ? env("XDG_CURRENT_DESKTOP") : "";
  // The desktop's name counts only when the compositor is unknown: "ubuntu:GNOME" with an empty
  // compositor gives xcb, but with "sway" it changes nothing.
  if (holdsX11Covers(compositor) ||
      (compositor.empty() && (desktopNamed(desktops, "GNOME") || desktopNamed(desktops, "KDE"))))
    choice.platform = "xcb";
  return choice;
}

std::string coverHoldWarning(bool waylandSession, const std::string& platform,
                             const std::string& compositor) {
  // An empty platform is counted as Wayland here; the session flag then decides whether a warning
  // is due.
  const bool onWayland = platform.empty() || platform.rfind("wayland", 0) == 0;
  if (!waylandSession || !onWayland || compositor == "sway") return {};
  if (holdsX11Covers(compositor))
    return "on " + compositor + " the covering screens hold on X11 (Xwayland) only: on Wayland a window " +
           "opened after them may come above them";
  return "on " + (compositor.empty() ? std::string("this compositor") : compositor) +
         " the covering screens are put up again when they lose their output, but a window it puts above "
         "them " +
         "may leave a screen usable";
}

std::string socketServer(const std::string& path) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  // The kernel reports who is at the other end of a connected Unix socket, so the server is
  // identified without speaking its protocol.
  ucred peer{};
  socklen_t size = sizeof peer;
  const bool known = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                     ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0;
  ::close(fd);
  if (!known) return {};
  std::error_code ec;
  const std::string proc = "/proc/" + std::to_string(peer.pid);
  std::filesystem::path exe = std::filesystem::read_symlink(proc + "/exe", ec);
  if (!ec) return exe.filename().string();
  std::ifstream comm(proc + "/comm");  // another user's process shows its name only
  std::string name;
  std::getline(comm, name);
  return name;
}

PlatformChoice chooseSessionPlatform() {
  auto env = [](const char* name) { return std::getenv(name); };
  PlatformChoice choice = choosePlatform(env, answers, socketServer(waylandSocket(env)));
  // Overwriting is harmless to a user's setting: a non-empty variable has already made
  // choosePlatform() return an empty platform.
  if (!choice.platform.empty()) ::setenv("QT_QPA_PLATFORM", choice.platform.c_str(), 1);
  return choice;
}

namespace {

using Deadline = std::chrono::steady_clock::time_point;

int millisecondsTo(Deadline deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // Never negative, because poll() would take a negative timeout as waiting for ever.
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

Deadline after(double seconds) {
  return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::chrono::duration<double>(seconds));
}

// One xcb_connect on a thread of its own: a server that takes the connection and never answers (a
// compositor that hangs holds Xwayland's sockets) would hold the caller for ever.
std::optional<bool> xConnects(const std::string& display, Deadline deadline) {
  struct Try {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<bool> connected;
  };
  // Shared with the detached thread, which may still be inside xcb_connect() after the caller has
  // given up and must find the mutex and the result alive.
  auto attempt = std::make_shared<Try>();
  try {
    std::thread([attempt, display] {
      xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
      const bool ok = xcb_connection_has_error(c) == 0;
      // xcb_connect() returns an object even on failure, and it has to be released in both cases.
      xcb_disconnect(c);
      std::lock_guard<std::mutex> lock(attempt->mutex);
      attempt->connected = ok;
      attempt->done.notify_all();
    }).detach();
  } catch (...) {
    return std::nullopt;
  }
  std::unique_lock<std::mutex> lock(attempt->mutex);
  // The predicate covers an attempt that finished before the wait began, as well as spurious
  // wake-ups.
  attempt->done.wait_until(lock, deadline, [&] { return attempt->connected.has_value(); });
  return attempt->connected;
}

}  // namespace

// A successful connect() proves little, since the kernel completes it while the server hangs. Only
// a reply to a request shows that the compositor is handling its clients.
bool waylandSessionAnswers(double seconds) {
  const std::string path = waylandSocket([](const char* name) { return std::getenv(name); });
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking, so that poll() with its deadline is the only place that waits.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const Deadline deadline = after(seconds);
  // wl_display.sync (object 1, opcode 0, 12 bytes) for the callback object 2, whose done comes
  // once the compositor has handled it.
  const uint32_t sync[3] = {1, 12u << 16, 2};
  const bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
                    ::send(fd, sync, sizeof sync, MSG_NOSIGNAL) == ssize_t(sizeof sync);
  bool answered = false;
  std::string got;
  while (sent && !answered) {
    pollfd p{fd, POLLIN, 0};
    // Each round gets only the time still left, so unrelated messages cannot stretch the wait.
    if (::poll(&p, 1, millisecondsTo(deadline)) <= 0) break;
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    // A read may end in the middle of a message; the remainder stays here until the next one
    // completes it.
    got.append(buffer, size_t(n));
    // Whole messages: the object, then the size and the opcode.
    while (got.size() >= 8 && !answered) {
      uint32_t header[2];
      std::memcpy(header, got.data(), sizeof header);
      const size_t size = header[1] >> 16;
      // A size below the 8-byte header is malformed, and a size of 0 would erase nothing and loop
      // for ever. An incomplete message waits for more bytes.
      if (size < 8 || got.size() < size) break;
      // Messages for other objects, such as an error from object 1, are skipped and do not count
      // as the answer.
      answered = header[0] == 2;
      got.erase(0, size);
    }
  }
  ::close(fd);
  return answered;
}

// True also means that there is nothing to wait for, because Qt will not use X11 or no DISPLAY is
// set. False means that the X server did not let us in within the time given.
bool awaitXDisplay(double seconds) {
  auto env = [](const char* name) { return std::getenv(name); };
  const std::string kind = platformKind(env);
  // With no platform set, X11 is expected only if the Wayland socket does not answer. An empty
  // path does not answer either.
  const bool onX11 = kind == "xcb" || (kind.empty() && !answers(waylandSocket(env)));
  if (!onX11 || !set(env("DISPLAY"))) return true;
  const std::string display = env("DISPLAY");
  const Deadline deadline = after(seconds);
  for (;;) {
    const std::optional<bool> connected = xConnects(display, deadline);
    if (connected.value_or(false)) return true;
    // No result at all ends the wait, while a refusal is tried again until the deadline. The pause
    // between tries is 200 ms, or the time left if that is shorter.
    if (!connected || millisecondsTo(deadline) == 0) return false;
    // Refused (not started yet, or not yet letting this user in): again in a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(200, millisecondsTo(deadline))));
  }
}

}  // namespace desktop
