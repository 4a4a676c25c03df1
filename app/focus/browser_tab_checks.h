#pragma once
// What the browser checks decide for the address in a browser's front tab, and the block page's
// address they send a disallowed tab to. No state; the decisions are callable from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shared/browser_keys.h"
#include "app/shared/records.h"
#include "app/shared/state.h"
#include "platform/os/date.h"

namespace app {

// The block page's block_type values, shared with the page's own script.
inline constexpr const char* kBlockTypeAlwaysBlocked = "always-blocked";
inline constexpr const char* kBlockTypeBreakActivity = "break-activity";
inline constexpr const char* kBlockTypeMorningHabit = "morning-habit";
inline constexpr const char* kBlockTypeEveningHabit = "evening-habit";

// The end of a focus block as the block page receives it: calendar year, 24-hour clock.
inline constexpr const char* kFocusEndTimePattern = "yyyy-MM-dd'T'HH:mm:ss";

// `text` as one query value: only RFC 3986's unreserved characters (A-Z a-z 0-9 - . _ ~) stay,
// every other byte (each UTF-8 byte of a non-ASCII character too) becomes "%XX", so no value can
// add keys or a fragment of its own.
std::string encodedQueryComponent(std::string_view text);

// The browser's own pages (settings, new tab, its extensions, ours among them, which serve the
// block page), which no check sends away. Firefox: "about:", "moz-extension://"; Chromium:
// "chrome:", "chrome-extension://", "chrome-search:"; the scheme in any case, at the start.
// Reader View ("about:reader") is no page of its own: see pageShown.
bool isBrowserOwnPage(std::string_view browser, std::string_view url);

// The address whose page a tab shows: Reader View's ("about:reader?url=...", the scheme in any
// case) reads the page of its decoded url parameter, itself judged the same way; "" when it names
// none that decodes. Any other address is itself.
std::string pageShown(std::string_view url);

// Whether `url` is the block page at `page`: that whole address, alone or followed by its query
// or fragment. Never an empty page.
bool isBlockPage(std::string_view url, std::string_view page);

// The program's own web site as the checks know it: the host of its address, lower-cased,
// without a leading "www."; "" when the address has none.
std::string ownSiteHost(std::string_view siteAddress);

// Whether any entry matches `url` by the URL matching rules (an empty entry matches every one).
bool matchesAnyEntry(std::string_view url, const std::vector<std::string>& entries);

// What the focus check and the habit and activity check never send away besides the browser's
// own pages: the block page (isBlockPage), the program's own web site (an address whose host is
// `ownSite` or one of its sub-domains, in any case), and the developer tools', extensions' and
// source views' pages ("devtools:", "chrome-extension:", "view-source:" at the start, any case).
struct AlwaysAllowedPages {
  std::string blockPage;
  std::string ownSite;  // from ownSiteHost; "" exempts no site
};

// The focus check and the habit and activity check: whether the tab must go to the block page.
// The page shown (pageShown) is judged: the always-allowed pages stay; otherwise only a match in
// `allowed` keeps it (an empty list keeps none).
bool mustLeaveAllowedSites(std::string_view browser, std::string_view url,
                           const std::vector<std::string>& allowed, const AlwaysAllowedPages& alwaysAllowed);

// The always-blocked check: the page shown is judged; the browser's own pages and the block page
// (isBlockPage) stay; otherwise a match in `blocked` sends the tab away (an empty list none).
bool mustLeaveBlockedSites(std::string_view browser, std::string_view url,
                           const std::vector<std::string>& blocked, std::string_view blockPage);

// The habit and activity check's allowed sites and block type for the blocking window's state:
// the activity's for _ACTIVITY_, the habit's for the two routines; any other state, or a missing
// record, allows nothing, with an empty block type outside those three states.
struct RoutineSites {
  std::vector<std::string> allowed;
  std::string blockType;
};
RoutineSites routineSites(CURRENTSTATE state, const std::optional<habit>& habitPlaying,
                          const std::optional<breakActivity>& activityPlaying);

// The query the block page reads. The always-blocked and routine checks send a block type; the
// focus check sends the block's end and its focus type's name instead.
struct BlockPageQuery {
  std::string oldUrl;
  std::optional<std::string> blockType;
  std::optional<std::string> focusModeEndTime;
  std::optional<std::string> focusMode;
};
// `page` + "?old_url=" + the old address, then "&block_type=", or "&focus_mode_end_time=" and
// "&focus_mode=", in that order; every value encoded as a query component. An old address can
// run to megabytes: old_url holds at most its first kBlockPageOldUrlBytes (whole characters).
inline constexpr size_t kBlockPageOldUrlBytes = 4096;
std::string blockPageAddress(std::string_view page, const BlockPageQuery& query);

// The running focus block's end as kFocusEndTimePattern in the user's zone: the end date of a
// block that ends at a time (none: ""), else today at the shut-off's hour and minute (none: "").
std::string focusModeEndTimeText(FocusModeTimeType type, const std::optional<os::Date>& end,
                                 const std::optional<Time>& shutOff, os::Date now);

}  // namespace app
