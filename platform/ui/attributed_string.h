#pragma once
// Styled text: runs of text with optional colour, font, underline, link or an image attachment,
// and one paragraph alignment. An attachment run stands for one U+FFFC character in string().
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/image.h"

namespace ui {

// Raw values as the platform numbers them.
enum class TextAlignment { left = 0, right = 1, center = 2, justified = 3, natural = 4 };

struct TextRun {
  std::string text;  // empty for an attachment
  std::optional<Color> foregroundColor;
  std::optional<Font> font;
  bool underline = false;  // single underline
  std::optional<std::string> link;
  std::optional<Image> attachment;

  bool operator==(const TextRun&) const = default;
};

struct AttributedString {
  std::vector<TextRun> runs;
  TextAlignment alignment = TextAlignment::natural;

  AttributedString() = default;
  explicit AttributedString(std::string text) { runs.push_back(TextRun{std::move(text)}); }

  AttributedString& append(TextRun run) {
    runs.push_back(std::move(run));
    return *this;
  }
  AttributedString& append(const AttributedString& other);
  AttributedString& appendAttachment(Image image);

  // The plain text; each attachment is U+FFFC.
  std::string string() const;
  // Length in UTF-16 code units, as the platform counts ranges.
  size_t length() const;
  bool empty() const { return runs.empty(); }

  bool operator==(const AttributedString&) const = default;
};

inline constexpr const char* kAttachmentCharacter = "\xEF\xBF\xBC";  // U+FFFC

}  // namespace ui
