#pragma once
// Stateless formatting of durations, the break and start-button templates, the clock-icon text and
// colours. The templates are the shared text variables, so the words follow the interface texts.
// Placeholders are exact and case-sensitive; "<TIME>" is replaced first, so a placeholder inside
// an inserted name stays as it is.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/attributed_string.h"
#include "platform/ui/color.h"

namespace app {

// How a duration in whole seconds is written. Hours, minutes and seconds are taken by truncating
// division, a negative duration's sign carried into each part.
enum class DurationForm {
  // "MM:SS" of max(seconds, 0) modulo an hour: the count-downs and the activity timer.
  countDown,
  // "n seconds" up to 59 (no singular, negatives too), "1 minute" for 60...119, else "n/60 minutes".
  words,
  // "1h 2m 5s" with the parts that are zero left out; "0s" for 0, so a duration of nothing still
  // reads as one.
  parts,
  // "0h 2m 5s", every part.
  allParts,
};
std::string durationText(int64_t seconds, DurationForm form);

// durationText(seconds, DurationForm::words).
std::string getStringTime(int64_t seconds);
// durationText(seconds, DurationForm::parts).
std::string getStringTimeFromSeconds(int64_t seconds);

// startBreakActivityTitleText with "<TIME>" and then "<ACTIVITY>" replaced.
std::string getStartBreakActivityTitleText(int64_t seconds, std::string_view activityName);

// startActivityButtonText with "<TIME>" and then "<NAME>" replaced.
std::string getstartActivityButtonText(int64_t seconds, std::string_view name);

// The text centred in the label colour, each exact "<icon>" an attachment of the bundle image
// "clock22"; empty pieces add no run.
ui::AttributedString attechIconWithString(std::string_view text);

// Six upper-case hex digits "RRGGBB" (components clamped to 0...1, times 255, truncated; no "#").
std::string getColorString(const ui::Color& color);

// A colour text read as one hexadecimal number, every leading "#" skipped: red bits 16-23, green
// 8-15, blue 0-7, alpha 1. Black when no hexadecimal digit follows; the scan stops at the first
// other character and a number too large for 32 bits is all ones.
ui::Color colorFromHexText(std::string_view text);

}  // namespace app
