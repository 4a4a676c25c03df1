#include "app/shared/local_time_text.h"

#include "platform/os/host.h"

namespace app {

std::string latinDigitsLocale(std::string_view localeId) {
  // Only digits can differ for an all-numeric pattern (the calendar is Gregorian anyway), so the
  // other keywords, in either spelling, can go.
  std::string_view base = localeId.substr(0, localeId.find('@'));
  for (std::string_view extension : {"-u-", "_u_", "-x-", "_x_"}) base = base.substr(0, base.find(extension));
  return std::string(base) + "@numbers=latn";
}

os::DateFormatter localDateFormatter(const std::string& pattern) {
  if (!os::Host::isInstalled()) return os::DateFormatter(pattern, "UTC", "en_US_POSIX");
  const os::Host& host = os::Host::current();
  return os::DateFormatter(pattern, host.timeZoneId(), latinDigitsLocale(host.localeId()));
}

std::string localTimeText(os::Date d) { return localDateFormatter(kLocalTimePattern).string(d); }

std::optional<os::Date> dateFromLocalTimeText(std::string_view text) {
  return localDateFormatter(kLocalTimePattern).date(text);
}

}  // namespace app
