/*
 * Adds chosen applications to a list by key and finds the icon of a desktop entry. For an icon,
 * applicationIcon reads the file, desktopEntryIconName picks the name out of its text and the icon
 * theme supplies the image; an unreadable file or a missing name ends this with nullopt.
 */
#include "app/preferences/application_entries.h"

#include <algorithm>

#include "app/shared/application_names.h"
#include "platform/os/files.h"
#include "platform/os/host.h"

namespace app {
namespace {

// The \r in the set matters for files with \r\n line ends: the caller cuts at \n, and the \r left
// over is dropped here.
std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

}  // namespace

bool addApplications(std::vector<std::string>& list, const std::vector<std::string>& chosen) {
  std::vector<std::string> keys;
  keys.reserve(list.size());
  for (const std::string& listed : list) keys.push_back(applicationKey(listed));
  bool duplicate = false;
  for (const std::string& path : chosen) {
    const std::string key = applicationKey(path);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
      duplicate = true;
      continue;
    }
    list.push_back(path);
  }
  return duplicate;
}

std::optional<std::string> desktopEntryIconName(std::string_view entry) {
  bool inMainGroup = false;
  while (!entry.empty()) {
    const auto end = entry.find('\n');
    std::string_view line = trimmed(entry.substr(0, end));
    // At the last line without a newline, end is npos and end + 1 would wrap to 0, repeating the
    // same text for ever; the empty view ends the loop instead.
    entry = end == std::string_view::npos ? std::string_view() : entry.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup) continue;
    const auto equals = line.find('=');
    // The whole key must match, so "Icon[de]=x" is passed over while "Icon = x" gives "x".
    if (equals == std::string_view::npos || trimmed(line.substr(0, equals)) != "Icon") continue;
    std::string_view value = trimmed(line.substr(equals + 1));
    if (value.empty()) return std::nullopt;
    return std::string(value);
  }
  return std::nullopt;
}

std::optional<ui::Image> applicationIcon(const std::string& path) {
  std::optional<std::string> text = os::Host::current().files().contents(path);
  if (!text) return std::nullopt;
  std::optional<std::string> name = desktopEntryIconName(*text);
  if (!name) return std::nullopt;
  return ui::Image::themeIcon(*name);
}

}  // namespace app
