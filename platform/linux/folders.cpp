#include "platform/linux/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace linuxhost {

namespace {

// An absolute path from the environment, or nothing.
std::string absoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  if (!v || v[0] != '/') return {};
  std::string s = v;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string join(const std::string& base, const char* rest) {
  return base == "/" ? std::string(rest) : base + rest;
}

}  // namespace

std::string homeFolder() {
  if (std::string home = absoluteEnv("HOME"); !home.empty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return "/";
}

std::string dataHome() {
  if (std::string d = absoluteEnv("XDG_DATA_HOME"); !d.empty()) return d;
  return join(homeFolder(), "/.local/share");
}

std::string configHome() {
  if (std::string d = absoluteEnv("XDG_CONFIG_HOME"); !d.empty()) return d;
  return join(homeFolder(), "/.config");
}

std::string runtimeFolder() {
  if (std::string d = absoluteEnv("XDG_RUNTIME_DIR"); !d.empty()) return d;
  return "/tmp";
}

os::Folders xdgFolders() {
  os::Folders f;
  f.home = homeFolder();
  f.applicationSupport = dataHome();
  f.launchAgents = join(configHome(), "/LaunchAgents");
  f.applications = join(dataHome(), "/applications");
  return f;
}

}  // namespace linuxhost
