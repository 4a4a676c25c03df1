#pragma once
// What the Linux host reports of the user and the machine. Each function reads the environment
// and the system afresh; ZoneWatch keeps the zone until it changes.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace linuxhost {

// The login name from the password database, else $USER, else "".
std::string currentLoginName();

// The IANA zone: $TZ when it names a known zone (a leading ':' and a zoneinfo path allowed), else
// the zone <etc>/localtime links to, else <etc>/timezone, else "UTC".
std::string currentTimeZoneId(const std::string& etc = "/etc");

// The zone currentTimeZoneId() tells, kept while the files it comes from stay as they are.
// Promises (any thread):
//  - zoneId() reads the zone at its first call, and again only after the folder's "localtime" or
//    "timezone" entry was made, replaced, written or removed (inotify on the folder), looking for
//    such a change at most once per `interval` seconds of the monotonic clock; in between it
//    answers the zone last read.
//  - Where the folder cannot be watched, it reads the zone afresh at most once per `interval`.
class ZoneWatch {
 public:
  explicit ZoneWatch(std::string etc = "/etc", double interval = 1.0);
  ~ZoneWatch();
  ZoneWatch(const ZoneWatch&) = delete;
  ZoneWatch& operator=(const ZoneWatch&) = delete;

  std::string zoneId();

 private:
  struct State;
  std::unique_ptr<State> state_;
};
// The zone name in a zoneinfo path ("/usr/share/zoneinfo/Europe/Berlin" -> "Europe/Berlin");
// the text itself when it holds no "zoneinfo/".
std::string zoneFromPath(std::string_view path);

// The ICU locale of the first set of $LC_ALL, $LC_TIME, $LANG.
std::string currentLocaleId();
// "en_US.UTF-8" -> "en_US", "de_DE@euro" -> "de_DE"; "C", "POSIX", empty or malformed -> "en_US".
std::string localeIdFromPosix(std::string_view posixLocale);

// "major.minor.patch" of the running kernel.
std::string currentSystemVersion();
// The first three numeric fields of a kernel release, missing ones 0: "6.1.0-18-amd64" -> "6.1.0",
// "5.15" -> "5.15.0", "" -> "0.0.0".
std::string versionTriple(std::string_view release);

// The running executable (from /proc/self/exe) and this process's arguments after argv[0].
std::string executablePath();
std::vector<std::string> processArguments();

}  // namespace linuxhost
