#pragma once
// Local wall-clock texts "yyyy-MM-dd HH:mm:ss" as the debug log, the statistics file and the sync
// file write and read them: the user's time zone and locale, read afresh at every use, always the
// Gregorian calendar and always Latin digits (a locale with other digits or another calendar
// would otherwise write texts that no reader, on this computer or another, parses back).
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/calendar.h"
#include "platform/os/date.h"

namespace app {

inline constexpr const char* kLocalTimePattern = "yyyy-MM-dd HH:mm:ss";

// The locale id with its keywords replaced by Latin digits ("ar_EG" -> "ar_EG@numbers=latn").
std::string latinDigitsLocale(std::string_view localeId);

// A new formatter for `pattern` in the host's zone and locale, with Latin digits.
os::DateFormatter localDateFormatter(const std::string& pattern);

// `d` as kLocalTimePattern in the user's zone.
std::string localTimeText(os::Date d);
// Strict: only a whole kLocalTimePattern text is a date ("2024-01-02T03:04:05" is none).
std::optional<os::Date> dateFromLocalTimeText(std::string_view text);

}  // namespace app
