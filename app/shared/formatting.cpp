/*
 * Builds the texts shown for durations, the templates filled with them, the text with clock icons,
 * and colours as hexadecimal text and back. The splitting of seconds happens in durationText
 * alone; getStringTime and getStringTimeFromSeconds only fix its form. The two template functions
 * go through getStringTime, so a change to the words form changes their texts as well.
 */
#include "app/shared/formatting.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "app/shared/state.h"
#include "app/shared/text_utils.h"

namespace app {

namespace {

// Clamps before the cast, since converting NaN or a number out of int's range is undefined. The
// cast truncates: 0.5 gives 127, and 255 needs a full 1.
int channel(double component) {
  if (!(component > 0)) return 0;  // NaN too
  if (component > 1) component = 1;
  return static_cast<int>(component * 255);
}

constexpr std::string_view kIconToken = "<icon>";

}  // namespace

std::string durationText(int64_t seconds, DurationForm form) {
  if (form == DurationForm::words) {
    if (seconds <= 59) return std::to_string(seconds) + " seconds";
    if (seconds <= 119) return "1 minute";
    // The rest is dropped, not rounded: 179 seconds still reads "2 minutes".
    return std::to_string(seconds / 60) + " minutes";
  }
  // Hours wrap away in this form: 3661 becomes 61 and shows "01:01", while 3600 shows "00:00". The
  // clamp comes first so that no part is negative when it is padded.
  if (form == DurationForm::countDown) seconds = std::max<int64_t>(seconds, 0) % 3600;
  const int64_t hours = seconds / 3600;
  const int64_t minutes = seconds % 3600 / 60;
  const int64_t secs = seconds % 60;
  switch (form) {
    case DurationForm::countDown: {
      auto twoDigits = [](int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
      return twoDigits(minutes) + ":" + twoDigits(secs);
    }
    case DurationForm::allParts:
      return std::to_string(hours) + "h " + std::to_string(minutes) + "m " + std::to_string(secs) + "s";
    default: {
      std::string text;
      auto part = [&text](int64_t value, const char* unit) {
        // The space depends on what is already written, not on the unit, so a skipped part leaves
        // no double space: 3605 gives "1h 5s". A negative value counts as non-zero: -65 gives "-1m
        // -5s".
        if (value != 0) text += (text.empty() ? "" : " ") + std::to_string(value) + unit;
      };
      part(hours, "h");
      part(minutes, "m");
      part(secs, "s");
      return text.empty() ? "0s" : text;
    }
  }
}

std::string getStringTime(int64_t seconds) { return durationText(seconds, DurationForm::words); }

std::string getStringTimeFromSeconds(int64_t seconds) { return durationText(seconds, DurationForm::parts); }

std::string getStartBreakActivityTitleText(int64_t seconds, std::string_view activityName) {
  std::string text = replacingOccurrences(startBreakActivityTitleText, "<TIME>", getStringTime(seconds));
  return replacingOccurrences(text, "<ACTIVITY>", activityName);
}

std::string getstartActivityButtonText(int64_t seconds, std::string_view name) {
  std::string text = replacingOccurrences(startActivityButtonText, "<TIME>", getStringTime(seconds));
  return replacingOccurrences(text, "<NAME>", name);
}

ui::AttributedString attechIconWithString(std::string_view text) {
  ui::AttributedString out;
  out.alignment = ui::TextAlignment::center;
  auto appendText = [&out](std::string_view piece) {
    if (piece.empty()) return;
    ui::TextRun run;
    run.text = std::string(piece);
    run.foregroundColor = ui::Color::label();
    out.append(std::move(run));
  };
  // `from` is the start of the text not yet copied. "a <icon> b" gives the run "a ", the image,
  // then the run " b" from the append after the loop; two tokens side by side have an empty piece
  // between them, which appendText drops.
  size_t from = 0;
  while (true) {
    size_t at = text.find(kIconToken, from);
    if (at == std::string_view::npos) break;
    appendText(text.substr(from, at - from));
    out.appendAttachment(ui::Image::named("clock22"));
    from = at + kIconToken.size();
  }
  appendText(text.substr(from));
  return out;
}

std::string getColorString(const ui::Color& color) {
  const ui::Rgba c = color.components();
  // Six digits and the closing zero fit because channel() keeps each number within 0...255, two
  // digits at most.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", channel(c.red), channel(c.green), channel(c.blue));
  return buffer;
}

ui::Color colorFromHexText(std::string_view text) {
  // For an empty text or one of "#" alone this is npos, which is not below size(), so the loop is
  // skipped and the value stays 0.
  size_t at = text.find_first_not_of('#');
  uint64_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) break;
    // Capping at every step keeps the product within 64 bits however long the text is, and a
    // capped value stays capped. "FF8000" gives 255, 128, 0; a short "F00" is the number 0x000F00,
    // so red 0, green 15, blue 0.
    value = std::min<uint64_t>(value * 16 + static_cast<uint64_t>(digit), 0xFFFFFFFFu);
  }
  return ui::Color::rgb255(static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                           static_cast<int>(value & 0xFF));
}

}  // namespace app
