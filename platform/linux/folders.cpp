/*
 * Works out folder paths from environment variables and falls back to the password database or
 * fixed defaults. The base folders come first, and the paths below them are built by joining a
 * suffix. xdgFolders() gathers these answers into one struct, and nothing is cached or created on
 * the way.
 */
#include "platform/linux/folders.h"

#include <pwd.h>
#include <sys/stat.h>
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
  // Avoids a double slash at the root: "/" and "/.config" give "/.config", not "//.config".
  return base == "/" ? std::string(rest) : base + rest;
}

}  // namespace

std::string homeFolder() {
  if (std::string home = absoluteEnv("HOME"); !home.empty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no limit, and 16384 bytes serve then.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  // getpwuid_r returns 0 even when the user has no entry, so found is tested too. pw_dir points
  // into buffer, and the return copies it out before buffer goes.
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

std::string systemApplicationsFolder() {
  // The first folder of $XDG_DATA_DIRS that holds an "applications" folder; the XDG default list
  // when the variable is empty.
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  std::size_t from = 0;
  while (from <= list.size()) {
    std::size_t colon = list.find(':', from);
    std::string dir = list.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    // After the last entry, from passes the end and stops the loop: for "/a:/b", five characters
    // long, it goes 0, 3, 6.
    from = colon == std::string::npos ? list.size() + 1 : colon + 1;
    if (dir.empty() || dir[0] != '/') continue;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::string folder = join(dir, "/applications");
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return folder;
  }
  return "/usr/share/applications";
}

std::string runtimeFolder() { return absoluteEnv("XDG_RUNTIME_DIR"); }

os::Folders xdgFolders() {
  os::Folders f;
  f.home = homeFolder();
  f.applicationSupport = dataHome();
  f.launchAgents = join(configHome(), "/LaunchAgents");
  f.applications = join(dataHome(), "/applications");
  f.systemApplications = systemApplicationsFolder();
  return f;
}

}  // namespace linuxhost
