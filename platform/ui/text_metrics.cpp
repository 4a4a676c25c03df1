#include "platform/ui/text_metrics.h"

#include <cmath>
#include <string_view>
#include <vector>

namespace ui {
namespace {

constexpr double kLineHeight = 1.3;  // of the font size; the house fonts need about 1.17

// Advance of one code point in ems, a little over the widest house font's.
double advance(char32_t c) {
  if (c == ' ') return 0.34;
  if (c == 'm' || c == 'w' || c == 'M' || c == 'W' || c == '@') return 1.0;
  if (std::string_view("iljtfr.,:;'!|()[]").find(static_cast<char>(c)) != std::string_view::npos && c < 0x80)
    return 0.42;
  if (c >= 'A' && c <= 'Z') return 0.78;
  if (c < 0x80) return 0.66;
  return 1.1;  // other scripts, symbols, an attached icon
}

std::vector<char32_t> codePoints(const std::string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char lead = static_cast<unsigned char>(s[i]);
    size_t len = lead < 0x80             ? 1
                 : (lead & 0xE0) == 0xC0 ? 2
                 : (lead & 0xF0) == 0xE0 ? 3
                 : (lead & 0xF8) == 0xF0 ? 4
                                         : 1;
    char32_t c = len == 1 ? lead : lead & (0x7F >> len);
    for (size_t j = 1; j < len && i + j < s.size(); ++j)
      c = (c << 6) | (static_cast<unsigned char>(s[i + j]) & 0x3F);
    out.push_back(c);
    i += len;
  }
  return out;
}

// Lines of greedy word wrapping at `width` ems per line.
int wrappedLines(const std::string& text, double widthEms) {
  int lines = 1;
  double line = 0;
  double word = 0;
  auto placeWord = [&] {
    if (word <= 0) return;
    if (line > 0 && line + word > widthEms) {
      ++lines;
      line = 0;
    }
    while (word > widthEms) {  // a word longer than a line breaks anywhere
      word -= widthEms;
      ++lines;
    }
    line += word;
    word = 0;
  };
  for (char32_t c : codePoints(text)) {
    if (c == '\n') {
      placeWord();
      ++lines;
      line = 0;
    } else if (c == ' ') {
      placeWord();
      line += advance(c);
    } else {
      word += advance(c);
    }
  }
  placeWord();
  return lines;
}

}  // namespace

double estimatedTextWidth(const std::string& text, double fontSize) {
  double ems = 0;
  for (char32_t c : codePoints(text)) ems += advance(c);
  return std::ceil(ems * fontSize);
}

double estimatedTextHeight(const std::string& text, double fontSize, double width) {
  if (fontSize <= 0 || width <= 0) return 0;
  const int lines = wrappedLines(text, width / fontSize);
  return std::ceil(lines * fontSize * kLineHeight + fontSize * 0.3);
}

}  // namespace ui
