#pragma once
// Which application may be in front at the moment, as plain decisions: the application's key, the
// two rules (a running habit's or activity's, a focus block's), the row that the moment picks at
// every change of the front application, and what that row does with the application in front.
// The application object reads the workspace and carries the decisions out. Keys and what an
// entry names: app/shared/application_names.
#include <optional>
#include <string>
#include <vector>

#include "app/shared/application_names.h"
#include "app/shared/state_list.h"

namespace app {

// The file managers' keys (the desktop's default file manager is always allowed), the one list of
// them; the program's own keys are "quorvel" and selfAppName() lower-cased.
const std::vector<std::string>& fileManagerApplicationKeys();

// The file manager and the program itself, in every situation.
bool isAlwaysAllowedApplication(const std::string& key);
// A focus block: everything when the type allows all applications, else the always-allowed ones
// and those whose key is the key of an allowAppsPath entry.
bool focusRuleAllows(const std::string& key, bool allowAll, const std::vector<std::string>& allowAppsPath);
// A running habit or activity: the always-allowed ones and those of its allowApps entries, each
// entry standing for its allowedKeys among the `installed` applications (an empty list allows
// nothing else).
bool routineRuleAllows(const std::string& key, const std::vector<std::string>& allowApps,
                       const std::vector<os::InstalledApplication>& installed);

// The situation at a change of the front application, first match wins.
enum class BlockingRow {
  activity,  // a break activity's timer runs: the routine rule with its allowApps
  habit,     // a morning or evening habit's timer runs: the routine rule with its allowApps
  focus,     // a focus block runs: the focus rule
  none,      // nothing is blocked; the always-blocked sites stay blocked
};
BlockingRow blockingRow(CURRENTSTATE state, ACTION action, bool habitPlaying, bool activityPlaying,
                        bool focusOn);

// The browser check that an activation starts (each replaces the one in its field).
enum class BrowserCheck { none, focusSites, routineSites, alwaysBlockedSites };

struct FrontApplicationDecision {
  bool hide = false;
  bool notify = false;          // the block's one notification per application
  bool stopFocusSites = false;  // timerAllowUrl
  BrowserCheck start = BrowserCheck::none;
  bool operator==(const FrontApplicationDecision&) const = default;
};

// What lets an application be in front, as the rules read it.
struct Allowances {
  bool allowAllInFocus = false;
  std::vector<std::string> allowAppsPath;
  std::vector<std::string> routineAllowApps;  // the running habit's or activity's
  std::vector<os::InstalledApplication> installed;
};

// What an activation does in `row` with the application of `key` in front.
FrontApplicationDecision decideAtActivation(BlockingRow row, const std::string& key,
                                            const Allowances& allowed);

// The address opened for a habit's or activity's first allowUrls entry: an http or https address
// as it is; an entry without a scheme with "https://" in front; nullopt for anything else (another
// scheme, or text that forms no address with a host).
std::optional<std::string> allowedAddressToOpen(const std::string& entry);

// The notification's title: `text` (the interface text, else the built-in one) with the
// application's and the focus type's names in their places.
inline constexpr const char* kAppBlockNotificationTitle =
    "<APP_NAME> isn't allowed in the <FOCUS_NAME> focus mode.";
std::string appBlockNotificationTitle(const std::string& text, const std::string& blockedName,
                                      const std::string& focusName);

// Whether `blockedName` is notified now: once per application per block (exact names), never
// "loginwindow"; records it in `shown` when so.
bool takeAppBlockNotification(std::vector<std::string>& shown, const std::string& blockedName);

}  // namespace app
