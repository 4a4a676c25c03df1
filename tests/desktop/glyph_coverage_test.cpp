// No text of the program is drawn with a glyph its fonts lack: every character of the program's
// own texts (the literals of its code, the interface-text table among them, and the bundle's
// interface-text copy and settings document) is in the fonts the presenter draws with, or in one
// Qt falls back to for it.
#include <gtest/gtest.h>

#include <QChar>
#include <QFontMetrics>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "platform/desktop/style.h"
#include "tests/desktop/desktop_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The code points of UTF-8 `text` from `at`, one.
char32_t nextCodePoint(const std::string& text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t c = extra ? lead & (0x3F >> extra) : lead;
  ++at;
  for (; extra > 0 && at < text.size(); --extra, ++at) c = (c << 6) | (byte(at) & 0x3F);
  return c;
}

// The non-ASCII characters of the string literals of C++ source `text` (escapes decoded),
// each with where it stands.
void literalCharacters(const std::string& text, const std::string& where,
                       std::map<char32_t, std::string>& found) {
  size_t i = 0;
  auto note = [&](char32_t c) {
    if (c >= 0x80) found.emplace(c, where);
  };
  while (i < text.size()) {
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) return;
    } else if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i + 2);
      if (i == std::string::npos) return;
      i += 2;
    } else if (text[i] == '\'') {
      // A character literal: skipped whole (it may be a quote).
      i = text.find('\'', i + (text[i + 1] == '\\' ? 3 : 2)) + 1;
    } else if (text.compare(i, 3, "R\"(") == 0 || text.compare(i, 2, "R\"") == 0) {
      const size_t open = text.find('(', i);
      const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
      const size_t end = text.find(close, open);
      for (size_t j = open + 1; j < end;) note(nextCodePoint(text, j));
      i = end + close.size();
    } else if (text[i] == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') {
        if (text[i] == '\\') {
          const char kind = text[i + 1];
          if (kind == 'u' || kind == 'U') {
            const int digits = kind == 'u' ? 4 : 8;
            note(static_cast<char32_t>(std::stoul(text.substr(i + 2, digits), nullptr, 16)));
            i += 2 + digits;
          } else {
            i += 2;
          }
        } else {
          note(nextCodePoint(text, i));
        }
      }
      ++i;
    } else {
      ++i;
    }
  }
}

void jsonCharacters(const nlohmann::json& value, const std::string& where,
                    std::map<char32_t, std::string>& found) {
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    for (size_t i = 0; i < s.size();)
      if (char32_t c = nextCodePoint(s, i); c >= 0x80) found.emplace(c, where);
  }
  if (value.is_structured())
    for (const auto& item : value) jsonCharacters(item, where, found);
}

// Characters that stand for no glyph: line and paragraph separators, format controls.
bool drawsNoGlyph(char32_t c) {
  const QChar::Category category = QChar::category(c);
  return category == QChar::Separator_Line || category == QChar::Separator_Paragraph ||
         category == QChar::Other_Format || category == QChar::Other_Control;
}

TEST(GlyphCoverageTest, EveryCharacterOfTheProgramsTextsIsInTheFontsItDrawsWith) {
  desktoptest::ensureQt();
  const fs::path resources = QUORVEL_RESOURCES_DIR;
  std::map<char32_t, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(resources.parent_path() / "app")) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".cpp" || ext == ".h")
      literalCharacters(fileText(entry.path()), entry.path().filename().string(), found);
  }
  for (const char* document : {"config.json", "settings.json"})
    jsonCharacters(nlohmann::json::parse(fileText(resources / document)), document, found);
  // The table's own texts are among the literals: an emoji, a curly apostrophe, the small asterisk.
  ASSERT_TRUE(found.count(U'\u2019') && found.count(U'\uFE61') && found.count(U'\U0001F4AA'));

  const desktop::Style& style = desktop::houseStyle();
  for (const ui::Font& font : {ui::Font::system(13), ui::Font::boldSystem(30)}) {
    const QFontMetrics metrics(style.font(font));
    for (const auto& [c, where] : found) {
      if (drawsNoGlyph(c)) continue;
      EXPECT_TRUE(metrics.inFontUcs4(c))
          << "U+" << std::hex << std::uppercase << uint32_t(c) << " in " << where << ": no font of "
          << style.font(font).family().toStdString() << " or its fallbacks has it";
    }
  }
}

}  // namespace
