#pragma once
// The desktop's applications: the desktop entries of "$XDG_DATA_HOME/applications" and of each
// "$XDG_DATA_DIRS/applications" (defaults "~/.local/share" and "/usr/local/share:/usr/share"),
// read with GLib's GDesktopAppInfo.
//
// Promises:
//  - An entry's id is its path below its applications folder with "/" turned into "-" (the
//    desktop-entry rule); the first folder in that order that holds an id wins. Entries that are
//    hidden, or not applications, are left out.
//  - An application's key is its entry's file name without ".desktop", lower-cased
//    (applicationKey()).
//  - The folders are read again only when one of them changed (their modification times), or
//    had changed just before the last reading, with the environment as it is then; otherwise a
//    lookup costs a stat of each folder.
//  - GLib leaves out an entry whose program (TryExec, else Exec's) is not installed. What is not
//    a regular file (a FIFO, a device, also behind a link) is left out without being opened in a
//    way that waits.
//  - Safe to call from any thread.
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef struct _GDesktopAppInfo GDesktopAppInfo;

namespace linuxhost {

struct DesktopEntry {
  std::string id;    // "org.example.App.desktop"
  std::string path;  // the entry file
  std::string name;  // its Name, localised as GLib picks it
  std::string startupWMClass;
  std::string exec;     // the file name of Exec's program, "" when there is none
  std::string tryExec;  // the file name of TryExec's, "" when there is none
};

// The entry file at `path` as GLib's application info (the caller unrefs it); nullptr when it is
// no regular file, cannot be read, or is no application entry GLib takes. Never waits.
GDesktopAppInfo* readDesktopEntry(const std::string& path);

// The key of an application by its entry path (or any path): the file name without its
// extension, lower-cased ("/usr/share/applications/Firefox-ESR.desktop" -> "firefox-esr").
std::string applicationKey(const std::string& path);

class DesktopEntries {
 public:
  std::vector<DesktopEntry> all();

  // The entry of a window of class `instance`/`className` (WM_CLASS) whose process runs the
  // program `executable` (a file name; any may be ""): first by StartupWMClass, then by an
  // entry's key or Exec program equal to the class, then by the executable against Exec or
  // TryExec. Classes compare ignoring case.
  std::optional<DesktopEntry> match(const std::string& instance, const std::string& className,
                                    const std::string& executable);

 private:
  // The applications folders in order, as the environment names them now.
  static std::vector<std::string> folders();
  // Under the lock: reads the folders again when any of them changed.
  void refresh();

  std::mutex mutex_;
  std::vector<std::string> folders_;
  std::vector<int64_t> stamps_;
  std::vector<DesktopEntry> entries_;
  // Each entry's names case-folded once, for the lookups that ignore case.
  struct Folded {
    std::string wmClass, key, exec;
  };
  std::vector<Folded> folded_;
  bool read_ = false;
  bool recent_ = false;
};

}  // namespace linuxhost
