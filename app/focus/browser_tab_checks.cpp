#include "app/focus/browser_tab_checks.h"

#include <algorithm>
#include <cctype>
#include <array>

#include "app/shared/local_time_text.h"
#include "app/shared/time_of_day.h"
#include "app/shared/url_matching.h"
#include "platform/os/files.h"
#include "platform/os/url.h"

namespace app {

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(prefix[i])) return false;
  }
  return true;
}

bool containsAny(std::string_view url, const std::vector<std::string>& parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [&](const std::string& part) { return url.find(part) != std::string_view::npos; });
}

}  // namespace

std::string encodedQueryComponent(std::string_view text) {
  return os::percentEncode(text, os::UrlCharacterSet::Unreserved);
}

bool isBrowserOwnPage(std::string_view browser, std::string_view url) {
  static constexpr std::array<std::string_view, 2> kFirefox = {"about:", "moz-extension://"};
  static constexpr std::array<std::string_view, 3> kChromium = {"chrome:", "chrome-extension://", "chrome-search:"};
  auto starts = [&](std::string_view prefix) { return startsWithIgnoringCase(url, prefix); };
  if (browser == kFirefoxBrowser) return std::any_of(kFirefox.begin(), kFirefox.end(), starts);
  if (browser == kChromiumBrowser) return std::any_of(kChromium.begin(), kChromium.end(), starts);
  return false;
}

bool matchesAnyEntry(std::string_view url, const std::vector<std::string>& entries) {
  if (entries.empty()) return false;
  const urlValidation validation;
  const std::string domain = getDomainFromUrl(url);
  return std::any_of(entries.begin(), entries.end(),
                     [&](const std::string& entry) { return validation.isUrlValid(url, entry, domain); });
}

bool mustLeaveAllowedSites(std::string_view browser, std::string_view url, const std::vector<std::string>& allowed,
                           const std::vector<std::string>& alwaysAllowed) {
  if (containsAny(url, alwaysAllowed) || isBrowserOwnPage(browser, url)) return false;
  return !matchesAnyEntry(url, allowed);
}

bool mustLeaveBlockedSites(std::string_view browser, std::string_view url, const std::vector<std::string>& blocked,
                           std::string_view blockPage) {
  if (isBrowserOwnPage(browser, url)) return false;
  if (!blockPage.empty() && url.find(blockPage) != std::string_view::npos) return false;
  return matchesAnyEntry(url, blocked);
}

RoutineSites routineSites(CURRENTSTATE state, const std::optional<habit>& habitPlaying,
                          const std::optional<breakActivity>& activityPlaying) {
  switch (state) {
    case CURRENTSTATE::_ACTIVITY_:
      return {activityPlaying ? activityPlaying->allowUrls.value_or(std::vector<std::string>{})
                              : std::vector<std::string>{},
              kBlockTypeBreakActivity};
    case CURRENTSTATE::_MORNING_HABIT_:
    case CURRENTSTATE::_EVENING_HABIT_:
      return {habitPlaying ? habitPlaying->allowUrls.value_or(std::vector<std::string>{}) : std::vector<std::string>{},
              state == CURRENTSTATE::_MORNING_HABIT_ ? kBlockTypeMorningHabit : kBlockTypeEveningHabit};
    default:
      return {};
  }
}

std::string blockPageAddress(std::string_view page, const BlockPageQuery& query) {
  std::string address(page);
  address += "?old_url=" + encodedQueryComponent(os::utf8Prefix(query.oldUrl, kBlockPageOldUrlBytes));
  if (query.blockType) address += "&block_type=" + encodedQueryComponent(*query.blockType);
  if (query.focusModeEndTime) address += "&focus_mode_end_time=" + encodedQueryComponent(*query.focusModeEndTime);
  if (query.focusMode) address += "&focus_mode=" + encodedQueryComponent(*query.focusMode);
  return address;
}

std::string focusModeEndTimeText(FocusModeTimeType type, const std::optional<os::Date>& end,
                                 const std::optional<Time>& shutOff, os::Date now) {
  std::optional<os::Date> moment;
  if (type == FocusModeTimeType::_END_TIME_) {
    moment = end;
  } else if (shutOff) {
    moment = todayAt(Time{shutOff->hour, shutOff->minute, 0}, now);
  }
  return moment ? localDateFormatter(kFocusEndTimePattern).string(*moment) : std::string();
}

}  // namespace app
