/*
 * Counts and indexes UTF-8 text by UTF-16 unit and by code point, and holds the small value
 * operations of Image and AttributedString. One lead-byte rule drives all the counters, so they
 * step over the same text alike, malformed input included. An attributed string's length is
 * measured on its flattened text, where an attachment counts as its placeholder character.
 */
#include <algorithm>
#include <cctype>

#include "platform/ui/attributed_string.h"
#include "platform/ui/image.h"
#include "platform/ui/internal.h"

namespace ui {

namespace detail {

namespace {
// Length of the UTF-8 sequence starting with `lead` (1 for a stray byte, so bad input advances).
size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}
}  // namespace

size_t utf16Length(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    // The clamp keeps a sequence cut off at the end of the string from running past it.
    size_t len = std::min(sequenceLength(static_cast<unsigned char>(s[i])), s.size() - i);
    // Four-byte sequences need a surrogate pair in UTF-16: an "a" followed by an emoji of four
    // bytes is 3 units.
    n += len == 4 ? 2 : 1;
    i += len;
  }
  return n;
}

size_t utf8Offset(const std::string& s, size_t utf16Position) {
  size_t units = 0, i = 0;
  // A position inside a surrogate pair yields the offset after the whole character: position 1 in
  // a lone four-byte character gives 4. Positions past the end give s.size().
  while (i < s.size() && units < utf16Position) {
    size_t len = std::min(sequenceLength(static_cast<unsigned char>(s[i])), s.size() - i);
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return i;
}

size_t codePointCount(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n)
    i += std::min(sequenceLength(static_cast<unsigned char>(s[i])), s.size() - i);
  return n;
}

}  // namespace detail

Image Image::file(std::string path) {
  // Lowercased only to test the suffix; the stored path keeps its case.
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  bool gif = lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".gif") == 0;
  return Image{Source::file, std::move(path), gif, false, {}};
}

std::string Image::description() const {
  switch (source) {
    case Source::bundle:
      return "bundle:" + name;
    case Source::system:
      return "system:" + name;
    case Source::file:
      return "file:" + name;
    case Source::fileIcon:
      return "icon:" + name;
    case Source::themeIcon:
      return "theme:" + name;
  }
  return name;
}

AttributedString& AttributedString::append(const AttributedString& other) {
  runs.insert(runs.end(), other.runs.begin(), other.runs.end());
  return *this;
}

AttributedString& AttributedString::appendAttachment(Image image) {
  TextRun r;
  r.attachment = std::move(image);
  runs.push_back(std::move(r));
  return *this;
}

std::string AttributedString::string() const {
  std::string s;
  for (const auto& r : runs) s += r.attachment ? std::string(kAttachmentCharacter) : r.text;
  return s;
}

size_t AttributedString::length() const { return detail::utf16Length(string()); }

}  // namespace ui
