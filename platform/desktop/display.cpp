#include "platform/desktop/display.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace desktop {
namespace {

bool set(const char* v) { return v != nullptr && *v != '\0'; }

// ":0", ":0.0" or "unix:0" -> the local socket's path; "" for a display over the network.
std::string x11Socket(const std::string& display) {
  std::string rest;
  if (display.rfind("unix:", 0) == 0)
    rest = display.substr(5);
  else if (!display.empty() && display[0] == ':')
    rest = display.substr(1);
  else
    return {};
  std::string number = rest.substr(0, rest.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return {};
  return "/tmp/.X11-unix/X" + number;
}

}  // namespace

DisplayCheck checkDisplay(const std::function<const char*(const char*)>& env,
                          const std::function<bool(const std::string&)>& exists) {
  std::string platform = set(env("QT_QPA_PLATFORM")) ? env("QT_QPA_PLATFORM") : "";
  std::string kind = platform.substr(0, platform.find(':'));
  bool wantsWayland = kind.empty() || kind.rfind("wayland", 0) == 0;
  bool wantsX11 = kind.empty() || kind == "xcb";
  if (!wantsWayland && !wantsX11) return {false, "QT_QPA_PLATFORM=" + platform + " shows no windows"};

  if (wantsWayland && set(env("WAYLAND_DISPLAY"))) {
    std::string name = env("WAYLAND_DISPLAY");
    std::string path =
        name[0] == '/' ? name : (set(env("XDG_RUNTIME_DIR")) ? env("XDG_RUNTIME_DIR") : "") + ("/" + name);
    if (exists(path)) return {true, {}};
  }
  if (wantsX11 && set(env("DISPLAY"))) {
    std::string display = env("DISPLAY");
    std::string socket = x11Socket(display);
    if (socket.empty() || exists(socket)) return {true, {}};
    return {false, "the display " + display + " is not there"};
  }
  return {false, "no display (neither WAYLAND_DISPLAY nor DISPLAY is usable)"};
}

namespace {

// A display server's socket that answers; a socket file left by a server that is gone does not,
// and Qt would abort the program on it.
bool answers(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_socket(path, ec)) return std::filesystem::exists(path, ec);
  sockaddr_un address{};
  if (path.size() >= sizeof(address.sun_path)) return true;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

DisplayCheck checkDisplay() {
  return checkDisplay([](const char* name) { return std::getenv(name); }, answers);
}

}  // namespace desktop
