/*
 * Reports the user, time zone, locale, kernel version and the process's own path and arguments,
 * taken from the environment, system calls and /proc. The zone, locale and login lookups try their
 * sources in order of preference and end in a fixed fallback. ZoneWatch puts a mutex-guarded cache
 * before currentTimeZoneId(), renewed when its folder watch tells of a change, or at each due look
 * when there is no watch.
 */
#include "platform/linux/system_info.h"

#include <limits.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>

#include "platform/linux/file_watch.h"
#include "platform/os/calendar.h"

namespace linuxhost {

namespace {

std::optional<std::string> knownZone(const std::string& id) {
  if (!id.empty() && os::isKnownTimeZone(id)) return id;
  return std::nullopt;
}

// The link's target, or "" on failure. readlink() writes no terminating NUL, so the string is
// built from the returned length.
std::string readLink(const char* path) {
  char buffer[PATH_MAX];
  ssize_t n = readlink(path, buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool allIn(std::string_view s, char low, char high) {
  for (char c : s)
    if (c < low || c > high) return false;
  return true;
}

}  // namespace

std::string currentLoginName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf() gives -1 when it has no figure, hence the fixed size. The name found points into
  // this buffer, so it is returned as a string of its own.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
      found->pw_name[0]) {
    return found->pw_name;
  }
  const char* user = std::getenv("USER");
  return user ? user : "";
}

std::string zoneFromPath(std::string_view path) {
  auto at = path.rfind("zoneinfo/");
  if (at == std::string_view::npos) return std::string(path);
  // Skips the 9 characters of "zoneinfo/": "/usr/share/zoneinfo/posix/Europe/Berlin" leaves
  // "posix/Europe/Berlin", and the loop below then "Europe/Berlin".
  std::string_view zone = path.substr(at + 9);
  // The leap-second and POSIX copies of the database name the same zones.
  for (std::string_view prefix : {"posix/", "right/"})
    if (zone.substr(0, prefix.size()) == prefix) zone.remove_prefix(prefix.size());
  return std::string(zone);
}

// A source counts only when it gives a known zone; otherwise the next one is tried, so a mistyped
// $TZ falls through to the files.
std::string currentTimeZoneId(const std::string& etc) {
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string_view v(tz);
    if (v.front() == ':') v.remove_prefix(1);
    if (auto z = knownZone(zoneFromPath(v))) return *z;
  }
  // When localtime is a plain copy and not a link, the target is empty and the timezone file
  // decides.
  if (std::string target = readLink((etc + "/localtime").c_str());
      target.find("zoneinfo/") != std::string::npos) {
    if (auto z = knownZone(zoneFromPath(target))) return *z;
  }
  std::ifstream file(etc + "/timezone");
  std::string line;
  if (file && std::getline(file, line)) {
    if (auto z = knownZone(std::string(trimmed(line)))) return *z;
  }
  return "UTC";
}

struct ZoneWatch::State {
  std::string etc;
  double interval = 1;
  std::mutex mutex;
  FileWatch files;
  // -1 while the folder is not watched.
  int watch = -1;
  bool read = false;
  std::chrono::steady_clock::time_point looked{};
  std::string zone;
};

ZoneWatch::ZoneWatch(std::string etc, double interval) : state_(std::make_unique<State>()) {
  state_->etc = std::move(etc);
  state_->interval = interval;
}
ZoneWatch::~ZoneWatch() = default;

std::string ZoneWatch::zoneId() {
  State& s = *state_;
  std::lock_guard<std::mutex> lock(s.mutex);
  const auto now = std::chrono::steady_clock::now();
  // Within the interval even the pending events are left unread, so a change shows at the first
  // call after it.
  if (s.read && now - s.looked < std::chrono::duration<double>(s.interval)) return s.zone;
  s.looked = now;
  bool changed = !s.read || s.watch < 0;
  s.files.drain([&](int watch, uint32_t mask, std::string_view name) {
    // A negative watch stands for lost events, so any file may have changed.
    if (watch < 0 || name == "localtime" || name == "timezone" || (mask & (IN_DELETE_SELF | IN_MOVE_SELF)))
      changed = true;
    // The kernel has dropped this watch; forgetting it lets the step below add a new one.
    if (watch == s.watch && (mask & IN_IGNORED)) s.watch = -1;
  });
  if (s.watch < 0 && s.files.usable()) {
    // The folder's entries themselves, not what a link leads to: a link replaced is a new entry.
    s.watch = s.files.add(s.etc, IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                     IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    // The zone is read after the watch is added: a change made in between is either read now or
    // waits as an event.
    changed = true;
  }
  if (changed) {
    s.zone = currentTimeZoneId(s.etc);
    s.read = true;
  }
  return s.zone;
}

// Cuts the encoding and modifier, then checks the shape: "C.UTF-8" becomes "C", too short for a
// language, and gives "en_US"; so does "de_", whose region is empty.
std::string localeIdFromPosix(std::string_view posixLocale) {
  std::string_view id = posixLocale.substr(0, posixLocale.find_first_of(".@"));
  // language, optionally "_" and a region: "de", "de_DE", "es_419"
  std::string_view language = id.substr(0, id.find('_'));
  bool ok = language.size() >= 2 && language.size() <= 3 && allIn(language, 'a', 'z');
  if (ok && language.size() < id.size()) {
    std::string_view region = id.substr(language.size() + 1);
    ok = (region.size() == 2 && allIn(region, 'A', 'Z')) || (region.size() == 3 && allIn(region, '0', '9'));
  }
  return ok ? std::string(id) : "en_US";
}

std::string currentLocaleId() {
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* v = std::getenv(name);
    // The first non-empty variable decides even when malformed: LC_ALL=C gives "en_US" whatever
    // LANG says.
    if (v && *v) return localeIdFromPosix(v);
  }
  return "en_US";
}

std::string versionTriple(std::string_view release) {
  long fields[3] = {0, 0, 0};
  size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    size_t start = i;
    long value = 0;
    while (i < release.size() && std::isdigit(static_cast<unsigned char>(release[i]))) {
      // Further digits are read but not added once the value has nine, so it stays at most
      // 999999999 and fits a 32-bit long.
      if (value < 100000000) value = value * 10 + (release[i] - '0');
      ++i;
    }
    // A field without digits ends the parse and keeps the zeros: "6.1-rc3" stops at the "-" and
    // gives "6.1.0".
    if (i == start) break;
    fields[k] = value;
    if (i >= release.size() || release[i] != '.') break;
    ++i;
  }
  return std::to_string(fields[0]) + "." + std::to_string(fields[1]) + "." + std::to_string(fields[2]);
}

std::string currentSystemVersion() {
  utsname u{};
  if (uname(&u) != 0) return "0.0.0";
  return versionTriple(u.release);
}

std::string executablePath() {
  std::string path = readLink("/proc/self/exe");
  // Linux adds this suffix to the link once the running file has been unlinked, as when a new
  // build replaces it.
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() &&
      path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  return path;
}

std::vector<std::string> processArguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(file, arg, '\0')) args.push_back(arg);
  // The arguments are NUL-separated, and the first is the program's own name.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

}  // namespace linuxhost
