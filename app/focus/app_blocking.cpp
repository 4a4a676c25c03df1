/*
 * Decides from plain values whether the application in front may stay and which browser check
 * begins. blockingRow reduces the current situation to one row, and decideAtActivation applies
 * that row's rule through focusRuleAllows or routineRuleAllows, both of which accept the
 * always-allowed keys. The remaining functions prepare an address for opening and settle a block
 * notification's title and whether it is due. The one thing changed for the caller is its list of
 * names already notified.
 */
#include "app/focus/app_blocking.h"

#include <algorithm>
#include <cctype>

#include "app/shared/browser_keys.h"
#include "app/shared/state.h"
#include "app/shared/text_utils.h"
#include "platform/os/url.h"

namespace app {

namespace {

constexpr const char* kOwnApplicationKey = "quorvel";
// A missing scheme is taken for the secure one.
constexpr const char* kSchemeForBareAddress = "https://";

}  // namespace

const std::vector<std::string>& fileManagerApplicationKeys() {
  static const std::vector<std::string> keys{
      "org.gnome.nautilus", "nautilus", "thunar", "pcmanfm", "nemo", "caja", "dolphin", "org.kde.dolphin"};
  return keys;
}

// Keys are compared exactly and only selfAppName() is lower-cased here, so the caller must pass a
// key that is already in lower case.
bool isAlwaysAllowedApplication(const std::string& key) {
  const auto& managers = fileManagerApplicationKeys();
  return std::find(managers.begin(), managers.end(), key) != managers.end() || key == kOwnApplicationKey ||
         key == lowercased(selfAppName());
}

bool focusRuleAllows(const std::string& key, bool allowAll, const std::vector<std::string>& allowAppsPath) {
  if (allowAll || isAlwaysAllowedApplication(key)) return true;
  // Paths are compared by the key derived from them, not by their text. Empty ones are skipped
  // before a key is derived.
  return std::any_of(allowAppsPath.begin(), allowAppsPath.end(),
                     [&](const std::string& path) { return !path.empty() && applicationKey(path) == key; });
}

bool routineRuleAllows(const std::string& key, const std::vector<std::string>& allowApps,
                       const std::vector<os::InstalledApplication>& installed) {
  if (isAlwaysAllowedApplication(key)) return true;
  // One entry can stand for several keys, and a single hit among them is enough.
  return std::any_of(allowApps.begin(), allowApps.end(), [&](const std::string& entry) {
    const std::vector<std::string> keys = allowedKeys(entry, installed);
    return std::find(keys.begin(), keys.end(), key) != keys.end();
  });
}

BlockingRow blockingRow(CURRENTSTATE state, ACTION action, bool habitPlaying, bool activityPlaying,
                        bool focusOn) {
  // A routine counts only while its action is _RUNNING_ and its own playing flag is set. A morning
  // habit with any other action and focusOn true therefore falls through to the focus row.
  const bool running = action == ACTION::_RUNNING_;
  if (running && state == CURRENTSTATE::_ACTIVITY_ && activityPlaying) return BlockingRow::activity;
  if (running && (state == CURRENTSTATE::_MORNING_HABIT_ || state == CURRENTSTATE::_EVENING_HABIT_) &&
      habitPlaying)
    return BlockingRow::habit;
  if (focusOn) return BlockingRow::focus;
  return BlockingRow::none;
}

FrontApplicationDecision decideAtActivation(BlockingRow row, const std::string& key,
                                            const Allowances& allowed) {
  const bool browser = browserForApplicationKey(key).has_value();
  FrontApplicationDecision d;
  switch (row) {
    // Both routines share one rule and hide without a notification; notify and stopFocusSites stay
    // false here.
    case BlockingRow::activity:
    case BlockingRow::habit:
      if (!routineRuleAllows(key, allowed.routineAllowApps, allowed.installed))
        d.hide = true;
      else if (browser)
        d.start = BrowserCheck::routineSites;
      break;
    case BlockingRow::focus:
      // The refusal is tested before the browser case, so a browser that isn't allowed is hidden
      // and starts no site check.
      if (!focusRuleAllows(key, allowed.allowAllInFocus, allowed.allowAppsPath)) {
        d.hide = d.notify = d.stopFocusSites = true;
      } else if (browser) {
        d.start = BrowserCheck::focusSites;
      }
      break;
    case BlockingRow::none:
      if (browser) d.start = BrowserCheck::alwaysBlockedSites;
      break;
  }
  return d;
}

namespace {

// "name:" in front, where what follows is not a port ("localhost:8080" is a host and its port).
bool hasScheme(const std::string& entry) {
  size_t colon = 0;
  while (colon < entry.size() && (std::isalnum(static_cast<unsigned char>(entry[colon])) ||
                                  entry[colon] == '+' || entry[colon] == '-' || entry[colon] == '.'))
    ++colon;
  if (colon == 0 || colon == entry.size() || entry[colon] != ':' ||
      !std::isalpha(static_cast<unsigned char>(entry[0])))
    return false;
  const size_t end = entry.find_first_of("/?#", colon + 1);
  const std::string after =
      entry.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
  const bool port = !after.empty() &&
                    std::all_of(after.begin(), after.end(), [](unsigned char c) { return std::isdigit(c); });
  return !port;
}

}  // namespace

std::optional<std::string> allowedAddressToOpen(const std::string& entry) {
  const std::string address = hasScheme(entry) ? entry : kSchemeForBareAddress + entry;
  std::optional<os::Url> url = os::Url::parse(address);
  if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty()) return std::nullopt;
  return address;
}

std::string appBlockNotificationTitle(const std::string& text, const std::string& blockedName,
                                      const std::string& focusName) {
  return replacingOccurrences(replacingOccurrences(text, "<APP_NAME>", blockedName), "<FOCUS_NAME>",
                              focusName);
}

bool takeAppBlockNotification(std::vector<std::string>& shown, const std::string& blockedName) {
  if (std::find(shown.begin(), shown.end(), blockedName) != shown.end()) return false;
  // This returns before the push, so the name never enters the list. It ignores case, whereas the
  // search above is exact: "Editor" and "editor" are notified separately.
  if (lowercased(blockedName) == "loginwindow") return false;
  shown.push_back(blockedName);
  return true;
}

}  // namespace app
