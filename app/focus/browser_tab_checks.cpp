/*
 * Judges the address in a browser's front tab and forms the block page address for a tab that must
 * leave. mustLeaveAllowedSites and mustLeaveBlockedSites both unwrap reader views with pageShown,
 * let exempt pages stay and then ask matchesAnyEntry, but they read its answer in opposite ways: a
 * match keeps the tab in the first and sends it away in the second. routineSites supplies the list
 * and block type for habits and activities, while focusModeEndTimeText yields an end time as text
 * for the query that blockPageAddress assembles.
 */
#include "app/focus/browser_tab_checks.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "app/shared/local_time_text.h"
#include "app/shared/time_of_day.h"
#include "app/shared/url_matching.h"
#include "platform/os/files.h"
#include "platform/os/url.h"

namespace app {

namespace {

// Only `text` is lower-cased, so `prefix` must be given in lower case. The casts matter because
// std::tolower is undefined for negative char values.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i]))
      return false;
  }
  return true;
}

constexpr std::string_view kReaderView = "about:reader";
constexpr std::array<std::string_view, 3> kToolSchemes = {"devtools:", "chrome-extension:", "view-source:"};

// The percent-decoded value of `key` in the query of `address`, if it has one that decodes.
std::optional<std::string> queryValue(std::string_view address, std::string_view key) {
  const size_t question = address.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = address.substr(question + 1);
  // Without a "#", find gives npos and substr keeps the whole query.
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    // The "=" must follow the key directly, so "urls=1" is no match for "url". The first pair with
    // the key decides, even when its value doesn't decode.
    if (pair.substr(0, key.size()) == key && pair.size() > key.size() && pair[key.size()] == '=')
      return os::percentDecode(pair.substr(key.size() + 1));
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
  return std::nullopt;
}

bool isReaderView(std::string_view url) {
  if (!startsWithIgnoringCase(url, kReaderView)) return false;
  // The character after the prefix is checked so that a longer name such as "about:readerx" isn't
  // taken for a reader view.
  return url.size() == kReaderView.size() || url[kReaderView.size()] == '?' || url[kReaderView.size()] == '#';
}

bool isOwnSite(std::string_view url, std::string_view ownSite) {
  if (ownSite.empty()) return false;
  std::optional<os::Url> parsed = parseBrowserAddress(url);
  if (!parsed) return false;
  const std::string host = asciiLowercased(parsed->host);
  if (host == ownSite) return true;
  // A sub-domain must end in ownSite with a dot before it. For "site.test", the host "a.site.test"
  // has 11 characters against 9, so the tail starts at 2 and the dot is found at 1; "mysite.test"
  // has an "y" there and fails. The size test keeps that index from going below zero.
  return host.size() > ownSite.size() &&
         host.compare(host.size() - ownSite.size(), ownSite.size(), ownSite) == 0 &&
         host[host.size() - ownSite.size() - 1] == '.';
}

bool isAlwaysAllowedPage(std::string_view browser, std::string_view shown, const AlwaysAllowedPages& pages) {
  if (isBrowserOwnPage(browser, shown) || isBlockPage(shown, pages.blockPage) ||
      isOwnSite(shown, pages.ownSite))
    return true;
  // These schemes count in whatever browser they appear, unlike the lists in isBrowserOwnPage,
  // which depend on the browser.
  return std::any_of(kToolSchemes.begin(), kToolSchemes.end(),
                     [&](std::string_view scheme) { return startsWithIgnoringCase(shown, scheme); });
}

}  // namespace

std::string encodedQueryComponent(std::string_view text) {
  return os::percentEncode(text, os::UrlCharacterSet::Unreserved);
}

bool isBrowserOwnPage(std::string_view browser, std::string_view url) {
  static constexpr std::array<std::string_view, 2> kFirefox = {"about:", "moz-extension://"};
  static constexpr std::array<std::string_view, 3> kChromium = {"chrome:", "chrome-extension://",
                                                                "chrome-search:"};
  // Reader views have to be ruled out first, since the "about:" prefix would otherwise claim them
  // as Firefox's own pages.
  if (isReaderView(url)) return false;
  auto starts = [&](std::string_view prefix) { return startsWithIgnoringCase(url, prefix); };
  if (browser == kFirefoxBrowser) return std::any_of(kFirefox.begin(), kFirefox.end(), starts);
  if (browser == kChromiumBrowser) return std::any_of(kChromium.begin(), kChromium.end(), starts);
  return false;
}

std::string pageShown(std::string_view url) {
  // "about:reader?url=about%3Areader" unwraps to "about:reader", which has no query and so becomes
  // "", and the loop stops.
  std::string shown(url);
  // Each step takes the address apart, so a reader within a reader ends.
  while (isReaderView(shown)) shown = queryValue(shown, "url").value_or("");
  return shown;
}

bool isBlockPage(std::string_view url, std::string_view page) {
  // For a `url` shorter than `page`, substr returns less than the page and the comparison fails,
  // so the index below is reached only when it is valid.
  if (page.empty() || url.substr(0, page.size()) != page) return false;
  return url.size() == page.size() || url[page.size()] == '?' || url[page.size()] == '#';
}

std::string ownSiteHost(std::string_view siteAddress) {
  std::optional<os::Url> url = os::Url::parse(siteAddress);
  std::string host = url ? asciiLowercased(url->host) : std::string();
  if (host.rfind("www.", 0) == 0) host.erase(0, 4);
  return host;
}

bool matchesAnyEntry(std::string_view url, const std::vector<std::string>& entries) {
  if (entries.empty()) return false;
  const urlValidation validation;
  // The domain depends on `url` alone, so it is worked out once for all entries.
  const std::string domain = getDomainFromUrl(url);
  return std::any_of(entries.begin(), entries.end(),
                     [&](const std::string& entry) { return validation.isUrlValid(url, entry, domain); });
}

bool mustLeaveAllowedSites(std::string_view browser, std::string_view url,
                           const std::vector<std::string>& allowed, const AlwaysAllowedPages& alwaysAllowed) {
  // Both tests use the unwrapped address; the raw one would have a reader view judged by its
  // "about:reader" wrapper instead of the page being read.
  const std::string shown = pageShown(url);
  if (isAlwaysAllowedPage(browser, shown, alwaysAllowed)) return false;
  return !matchesAnyEntry(shown, allowed);
}

bool mustLeaveBlockedSites(std::string_view browser, std::string_view url,
                           const std::vector<std::string>& blocked, std::string_view blockPage) {
  const std::string shown = pageShown(url);
  // The exemptions are fewer than in mustLeaveAllowedSites: the program's own site is matched
  // against `blocked` like other addresses.
  if (isBrowserOwnPage(browser, shown) || isBlockPage(shown, blockPage)) return false;
  return matchesAnyEntry(shown, blocked);
}

RoutineSites routineSites(CURRENTSTATE state, const std::optional<habit>& habitPlaying,
                          const std::optional<breakActivity>& activityPlaying) {
  switch (state) {
    case CURRENTSTATE::_ACTIVITY_:
      // A missing record and a record without allowUrls both give an empty list, yet the block
      // type is still set.
      return {activityPlaying ? activityPlaying->allowUrls.value_or(std::vector<std::string>{})
                              : std::vector<std::string>{},
              kBlockTypeBreakActivity};
    case CURRENTSTATE::_MORNING_HABIT_:
    case CURRENTSTATE::_EVENING_HABIT_:
      return {habitPlaying ? habitPlaying->allowUrls.value_or(std::vector<std::string>{})
                           : std::vector<std::string>{},
              state == CURRENTSTATE::_MORNING_HABIT_ ? kBlockTypeMorningHabit : kBlockTypeEveningHabit};
    default:
      return {};
  }
}

std::string blockPageAddress(std::string_view page, const BlockPageQuery& query) {
  std::string address(page);
  // The cut comes before the encoding, so no "%XX" is split. Encoding can triple the length: 4096
  // bytes may grow to 12288 characters.
  address += "?old_url=" + encodedQueryComponent(os::utf8Prefix(query.oldUrl, kBlockPageOldUrlBytes));
  if (query.blockType) address += "&block_type=" + encodedQueryComponent(*query.blockType);
  if (query.focusModeEndTime)
    address += "&focus_mode_end_time=" + encodedQueryComponent(*query.focusModeEndTime);
  if (query.focusMode) address += "&focus_mode=" + encodedQueryComponent(*query.focusMode);
  return address;
}

std::string focusModeEndTimeText(FocusModeTimeType type, const std::optional<os::Date>& end,
                                 const std::optional<Time>& shutOff, os::Date now) {
  std::optional<os::Date> moment;
  // A block of type _END_TIME_ without an end date gives "" and doesn't fall back on shutOff.
  if (type == FocusModeTimeType::_END_TIME_) {
    moment = end;
  } else if (shutOff) {
    // Seconds are set to 0, so a shut-off at 17:30 gives a text ending in "T17:30:00".
    moment = todayAt(Time{shutOff->hour, shutOff->minute, 0}, now);
  }
  return moment ? localDateFormatter(kFocusEndTimePattern).string(*moment) : std::string();
}

}  // namespace app
