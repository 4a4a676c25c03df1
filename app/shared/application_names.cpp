/*
 * Works out which installed application an entry means, where the entry may be a path, a desktop
 * file name or a display name, and derives the lowercase keys applications are compared by. A key
 * is normally a file name without directory and ending, so paths and ids meet in one form.
 * resolveApplication() does the matching, and entryDisplayName() and allowedKeys() build on it.
 * The running-application functions derive a key and a name from a process in the same way.
 */
#include "app/shared/application_names.h"

#include <algorithm>

#include "app/shared/text_utils.h"
#include "platform/os/files.h"

namespace app {

namespace {

constexpr std::string_view kEntryEnding = ".desktop";

// The size test keeps a lone "/" from becoming empty.
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string_view trimmed(std::string_view s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool endsWithEntryEnding(std::string_view s) {
  // The text must be longer than the ending, so a bare ".desktop" is not cut down to an empty key.
  // Case is ignored: "Viewer.DESKTOP" qualifies.
  return s.size() > kEntryEnding.size() &&
         lowercased(s.substr(s.size() - kEntryEnding.size())) == kEntryEnding;
}

bool isPath(std::string_view entry) { return !entry.empty() && entry.front() == '/'; }

// What the entry says the key is, before any lookup; "" for none.
std::string writtenKey(std::string_view entry) {
  if (isPath(entry)) {
    const std::string file = os::lastPathComponent(withoutTrailingSlashes(std::string(entry)));
    return lowercased(endsWithEntryEnding(file)
                          ? std::string_view(file).substr(0, file.size() - kEntryEnding.size())
                          : std::string_view(file));
  }
  // Only this one ending is removed, so dots inside an id survive: "org.demo.Viewer.desktop" gives
  // "org.demo.viewer".
  if (endsWithEntryEnding(entry)) entry.remove_suffix(kEntryEnding.size());
  return lowercased(entry);
}

std::optional<os::InstalledApplication> withKey(const std::string& key,
                                                const std::vector<os::InstalledApplication>& installed) {
  // The first match in list order wins. An empty id is not compared, so an application without one
  // can match by its path only.
  auto it = std::find_if(installed.begin(), installed.end(), [&](const os::InstalledApplication& a) {
    return applicationKey(a.path) == key || (!a.id.empty() && applicationKey(a.id) == key);
  });
  if (it == installed.end()) return std::nullopt;
  return *it;
}

}  // namespace

std::string applicationName(const std::string& bundlePath) {
  return os::deletingPathExtension(os::lastPathComponent(withoutTrailingSlashes(bundlePath)));
}

std::string applicationKey(const std::string& bundlePath) { return lowercased(applicationName(bundlePath)); }

std::optional<os::InstalledApplication> resolveApplication(
    std::string_view entry, const std::vector<os::InstalledApplication>& installed) {
  entry = trimmed(entry);
  if (entry.empty()) return std::nullopt;
  if (isPath(entry)) {
    for (const os::InstalledApplication& a : installed)
      if (a.path == entry) return a;
    // A path that matches nothing exactly gets a second chance only as a desktop entry, and then
    // by file name, so the same entry in another directory is found.
    if (!endsWithEntryEnding(entry)) return std::nullopt;
    return withKey(writtenKey(entry), installed);
  }
  // Keys go before display names: when the entry is one application's file name and another's
  // display name, the first is chosen.
  if (std::optional<os::InstalledApplication> byKey = withKey(writtenKey(entry), installed)) return byKey;
  // An entry written with the ending is a file name, so it is not tried as a display name.
  if (endsWithEntryEnding(entry)) return std::nullopt;
  auto named = std::find_if(installed.begin(), installed.end(), [&](const os::InstalledApplication& a) {
    return equalIgnoringCase(a.name, entry);
  });
  if (named == installed.end()) return std::nullopt;
  return *named;
}

std::string entryDisplayName(const std::string& entry,
                             const std::vector<os::InstalledApplication>& installed) {
  std::optional<os::InstalledApplication> resolved = resolveApplication(entry, installed);
  if (resolved && !resolved->name.empty()) return resolved->name;
  return applicationName(entry);
}

std::vector<std::string> allowedKeys(std::string_view entry,
                                     const std::vector<os::InstalledApplication>& installed) {
  entry = trimmed(entry);
  std::vector<std::string> keys;
  if (entry.empty()) return keys;
  // Both the resolved and the written key are kept. "Text Viewer", resolved by name to a file
  // viewer.desktop, gives "viewer" and "text viewer"; the entry "viewer" gives just one key. An
  // entry that resolves to nothing still has its written key.
  if (std::optional<os::InstalledApplication> resolved = resolveApplication(entry, installed))
    keys.push_back(applicationKey(resolved->path));
  std::string written = writtenKey(entry);
  if (!written.empty() && std::find(keys.begin(), keys.end(), written) == keys.end()) keys.push_back(written);
  return keys;
}

std::optional<std::string> runningApplicationKey(const os::RunningApplication& application) {
  // The path decides whenever there is one. A program name is lowercased whole, with no ending
  // removed, and an empty one gives no key at all.
  if (application.bundlePath) return applicationKey(*application.bundlePath);
  if (application.programName && !application.programName->empty())
    return lowercased(*application.programName);
  return std::nullopt;
}

std::string runningApplicationName(const os::RunningApplication& application) {
  if (application.bundlePath) {
    // The entry's Name ("XTerm"), which the desktop's menus show; its file name ("debian-xterm")
    // is a key no person knows the application by.
    if (!application.localizedName.empty()) return application.localizedName;
    return applicationName(*application.bundlePath);
  }
  return application.programName.value_or("");
}

}  // namespace app
