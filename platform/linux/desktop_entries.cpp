/*
 * Keeps an in-memory list of the installed applications' desktop entries and finds the one a
 * window belongs to. Both all() and match() take the mutex and call refresh() first, which
 * compares folder time stamps and walks the folders again only when needed. A reading replaces the
 * entries, their folded names and the stamps together, and lookups rely on these staying in step.
 * GLib does the parsing, on text that was read beforehand.
 */
#include "platform/linux/desktop_entries.h"

#include <gio/gdesktopappinfo.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/linux/gio_library.h"
#include "platform/os/files.h"

namespace linuxhost {
namespace {

namespace fs = std::filesystem;

// Case folding also covers letters outside ASCII, which the lower-casing in applicationKey() does
// not aim at.
std::string folded(const std::string& s) {
  gchar* f = g_utf8_casefold(s.c_str(), -1);
  std::string out = f ? f : "";
  g_free(f);
  return out;
}

// `a` is folded already.
bool sameFolded(const std::string& a, const std::string& b) { return !a.empty() && a == b; }

std::string fileName(const char* path) { return path && *path ? fs::path(path).filename().string() : ""; }

// A missing folder gets -1, so its later appearance counts as a change like any other.
int64_t stampOf(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::optional<DesktopEntry> load(const std::string& path, std::string id) {
  GDesktopAppInfo* info = readDesktopEntry(path);
  if (!info) return std::nullopt;
  std::optional<DesktopEntry> entry;
  if (!gio().desktop_app_info_get_is_hidden(info)) {
    entry = DesktopEntry{};
    entry->id = std::move(id);
    entry->path = path;
    const char* name = gio().app_info_get_name(reinterpret_cast<GAppInfo*>(info));
    entry->name = name ? name : "";
    const char* wmClass = gio().desktop_app_info_get_startup_wm_class(info);
    entry->startupWMClass = wmClass ? wmClass : "";
    entry->exec = fileName(gio().app_info_get_executable(reinterpret_cast<GAppInfo*>(info)));
    // This string is a fresh copy that has to be freed, unlike the name and window class above,
    // which belong to `info` and are copied before it is released.
    gchar* tryExec = gio().desktop_app_info_get_string(info, "TryExec");
    entry->tryExec = fileName(tryExec);
    g_free(tryExec);
  }
  gio().object_unref(info);
  return entry;
}

}  // namespace

GDesktopAppInfo* readDesktopEntry(const std::string& path) {
  // GLib would open the file itself, and wait for ever on a FIFO's writer or read a device
  // without end: the file is read here, without waiting and only when it is a regular one.
  std::optional<std::string> text = os::FileSystem().contents(path);
  // Without a usable GIO library no entry can be read, and the list simply stays empty.
  if (!text || !gio().ready) return nullptr;
  GKeyFile* file = g_key_file_new();
  GDesktopAppInfo* info = nullptr;
  if (g_key_file_load_from_data(file, text->data(), text->size(), G_KEY_FILE_NONE, nullptr))
    info = gio().desktop_app_info_new_from_keyfile(file);
  g_key_file_unref(file);
  return info;
}

// Only the last extension goes: "org.example.App.desktop" gives "org.example.app".
std::string applicationKey(const std::string& path) {
  std::string stem = fs::path(path).stem().string();
  std::transform(stem.begin(), stem.end(), stem.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return stem;
}

std::vector<std::string> DesktopEntries::folders() {
  std::vector<std::string> out;
  std::string home = env("XDG_DATA_HOME");
  // A relative path is treated like an unset variable.
  if (home.empty() || home.front() != '/') home = env("HOME") + "/.local/share";
  out.push_back(home + "/applications");
  std::string dirs = env("XDG_DATA_DIRS");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  size_t start = 0;
  // The last piece sets `start` one past the length, which ends the loop: "/a:/b" is cut at 0 and
  // 3, then `start` is 6 with a length of 5.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    // Relative entries are ignored, as the base-directory rules say.
    if (!dir.empty() && dir.front() == '/') out.push_back(dir + "/applications");
    start = end + 1;
  }
  return out;
}

void DesktopEntries::refresh() {
  std::vector<std::string> tops = folders();
  if (read_ && !recent_) {
    // folders_ begins with the top folders of the last reading, followed by the subfolders, so
    // only its front is compared with the environment. After that a single differing stamp is
    // enough for a new reading.
    bool same = tops.size() <= folders_.size() && std::equal(tops.begin(), tops.end(), folders_.begin());
    for (size_t i = 0; same && i < folders_.size(); ++i) same = stampOf(folders_[i]) == stamps_[i];
    if (same) return;
  }
  // The top folders first, in order, then every subfolder seen: a new subfolder changes its
  // parent's stamp.
  std::vector<std::string> watched = tops;
  std::vector<DesktopEntry> entries;
  std::set<std::string> ids;
  for (const std::string& top : tops) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      // A separate error code, so that one entry whose type cannot be told does not end the walk,
      // which stops on `ec`.
      std::error_code kind;
      if (it->is_directory(kind))
        watched.push_back(it->path().string());
      else if (it->path().extension() == ".desktop")
        files.push_back(it->path());
    }
    // Directory order is unspecified. Sorting keeps the result steady, both for match(), which
    // returns the first hit, and for two files with one id, such as "a/b.desktop" and
    // "a-b.desktop".
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::string id = file.lexically_relative(top).string();
      std::replace(id.begin(), id.end(), '/', '-');
      // The id is taken before the entry is loaded, so a hidden entry in the user's folder also
      // suppresses the system's entry of that id.
      if (!ids.insert(id).second) continue;  // an earlier folder's entry of this id wins
      if (std::optional<DesktopEntry> entry = load(file.string(), id)) entries.push_back(std::move(*entry));
    }
  }
  folders_ = std::move(watched);
  stamps_.clear();
  // A folder changed within the file system's clock tick of the reading may change again
  // without a new stamp: such a reading is trusted only once it is that old.
  const int64_t now = static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count());
  recent_ = false;
  for (const std::string& f : folders_) {
    stamps_.push_back(stampOf(f));
    // The margin is two seconds in nanoseconds: at 10 s, a stamp of 9 s is recent and one of 7 s
    // is not. Stamps are taken after the walk, so a change made during it counts as recent too.
    recent_ = recent_ || stamps_.back() > now - 2'000'000'000;
  }
  entries_ = std::move(entries);
  // Rebuilt in the order of entries_, since match() uses one index for both.
  folded_.clear();
  for (const DesktopEntry& e : entries_)
    folded_.push_back(Folded{folded(e.startupWMClass), folded(applicationKey(e.path)), folded(e.exec)});
  read_ = true;
}

std::vector<DesktopEntry> DesktopEntries::all() {
  std::lock_guard<std::mutex> lock(mutex_);
  refresh();
  // Hands out a copy, which a later refresh on another thread cannot change.
  return entries_;
}

std::optional<DesktopEntry> DesktopEntries::match(const std::string& instance, const std::string& className,
                                                  const std::string& executable) {
  const std::string foldedClass = className.empty() ? "" : folded(className);
  const std::string foldedInstance = instance.empty() ? "" : folded(instance);
  std::lock_guard<std::mutex> lock(mutex_);
  refresh();
  // Each rule runs over all entries before the next one starts, so a StartupWMClass match late in
  // the list beats a file name match early in it.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (sameFolded(folded_[i].wmClass, foldedClass) || sameFolded(folded_[i].wmClass, foldedInstance))
      return entries_[i];
  // The class is tried against every entry before the instance gets its turn; empty names match
  // nothing.
  for (const std::string& wmClass : {foldedClass, foldedInstance}) {
    for (size_t i = 0; i < entries_.size(); ++i)
      if (sameFolded(folded_[i].key, wmClass) || sameFolded(folded_[i].exec, wmClass)) return entries_[i];
  }
  // Compared with exact case. The check for an empty name matters because entries without a
  // program hold "" and would otherwise match it.
  for (const DesktopEntry& e : entries_)
    if (!executable.empty() && (e.exec == executable || e.tryExec == executable)) return e;
  return std::nullopt;
}

}  // namespace linuxhost
