// The key tables: codes, names and glyphs, and the modifier sets in the hot-key service's mask.
#include "platform/ui/keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "platform/ui/event.h"

namespace {

using ui::Key;
namespace Flag = ui::ModifierFlags;

// Checks the table in both directions. A sample of keys is compared with literal codes, then the
// codes from 0 to 126 are looked up and converted back, so an entry whose key leads to a different
// code fails.
TEST(KeyTable, CodesAreThePlatformsAndEveryOtherCodeNamesNoKey) {
  const std::pair<Key, uint32_t> codes[] = {
      {Key::a, 0},
      {Key::s, 1},
      {Key::k, 40},
      {Key::returnKey, 36},
      {Key::escape, 53},
      {Key::f1, 122},
      {Key::upArrow, 126},
      {Key::zero, 29},
      {Key::grave, 50},
      {Key::rightCommand, 54},
      {Key::function, 63},
      {Key::keypad0, 82},
      {Key::keypadEnter, 76},
      {Key::f20, 90},
      {Key::mute, 74},
  };
  for (const auto& [key, code] : codes) {
    SCOPED_TRACE(std::string(ui::keyName(key)));
    EXPECT_EQ(ui::carbonKeyCode(key), code);
  }

  // The gaps inside the range: 14 of the 127 codes have no key, which leaves 113 that must have
  // one. Giving one of these codes a key means taking it out of this set.
  const std::set<uint32_t> unnamed = {10, 52, 66, 68, 70, 77, 93, 94, 95, 102, 104, 108, 110, 112};
  for (uint32_t code = 0; code <= 126; ++code) {
    SCOPED_TRACE(code);
    std::optional<Key> key = ui::keyForCarbonKeyCode(code);
    EXPECT_EQ(key.has_value(), !unnamed.count(code));
    if (key) {
      EXPECT_EQ(ui::carbonKeyCode(*key), code);
    }
  }
  // The first code past the loop, two around the size of a byte and the largest possible value
  // must all give no key, so the lookup has to cope with any 32-bit input.
  for (uint32_t code : {127u, 128u, 255u, UINT32_MAX})
    EXPECT_EQ(ui::keyForCarbonKeyCode(code), std::nullopt) << code;
}

TEST(KeyTable, ATextNamesAKeyOnceLowerCased) {
  const std::pair<const char*, std::optional<Key>> names[] = {
      {"k", Key::k},
      {"K", Key::k},
      {"\u212A", Key::k},  // the Kelvin sign lower-cases to k
      {"rightcommand", Key::rightCommand},
      {"RightCommand", Key::rightCommand},
      {"\u2318", Key::command},
      {"\uF8FF", Key::command},
      {"return", Key::returnKey},
      {"\r", Key::returnKey},
      {"\u21A9\uFE0E", Key::returnKey},
      {"\u23CE", Key::returnKey},
      {"\u2B90", Key::returnKey},
      {" ", Key::space},
      {"\u2423", Key::space},
      {"\t", Key::tab},
      {"FN", Key::function},
      {"\uF860F1", Key::f1},
      {"\uF861f12", Key::f12},
      {"F12", Key::f12},
      {"`", Key::grave},
      {"\u02CB", Key::grave},
      {"\uFF40", Key::grave},
      {"\"", Key::quote},
      {"0", Key::zero},
      {"Zero", Key::zero},
      {"keypad7", Key::keypad7},
      {"\u2327", Key::keypadClear},
      {"\U0001F50A", Key::volumeUp},
      {"?\u20DD", Key::help},
      // Names no key has: the keypad's glyphs other than Clear's, a letter's capital glyph with
      // something more, spellings of other systems.
      {"+", std::nullopt},
      {"\U0001D5D1", std::nullopt},
      {"k ", std::nullopt},
      {"enter", std::nullopt},
      {"\uFF2B", std::nullopt},  // a full-width K
      {"", std::nullopt},
  };
  for (const auto& [text, key] : names) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ui::keyNamed(text), key);
  }
}

// Glyphs are for display and don't always lead back to their key through keyNamed: keypad Enter
// shows the same glyph that names Return, and keypad multiply shows one that names nothing.
TEST(KeyTable, GlyphsShowTheKeyAsItIsPrinted) {
  const std::pair<Key, const char*> glyphs[] = {
      {Key::a, "A"},
      {Key::zero, "0"},
      {Key::keypad5, "5"},
      {Key::quote, "\""},
      {Key::keypadDivide, "/"},
      {Key::function, "fn"},
      {Key::f9, "\uF860F9"},
      {Key::f10, "\uF861F10"},
      {Key::keypadEnter, "\u21A9\uFE0E"},
      {Key::keypadMultiply, "\U0001D5D1"},
      {Key::rightShift, "\u21E7"},
      {Key::help, "?\u20DD"},
      {Key::mute, "\U0001F507"},
  };
  for (const auto& [key, glyph] : glyphs) EXPECT_EQ(ui::keyGlyph(key), glyph) << ui::keyName(key);
}

TEST(ModifierMask, OnlyTheFourModifiersCrossInEitherDirection) {
  // In the mask these four add up to 0x1000 + 0x800 + 0x200 + 0x100 = 0x1b00, the value used in
  // both directions below.
  const uint64_t all = Flag::control | Flag::option | Flag::shift | Flag::command;
  // The last row surrounds Command with other flags and sets the low 16 bits too. Only 0x100 may
  // come out.
  const std::pair<uint64_t, uint32_t> toMask[] = {
      {Flag::control, 0x1000},
      {Flag::option, 0x800},
      {Flag::shift, 0x200},
      {Flag::command, 0x100},
      {all, 0x1b00},
      {Flag::command | Flag::capsLock | Flag::function | Flag::numericPad | Flag::help | 0xffff, 0x100},
  };
  for (const auto& [flags, mask] : toMask) EXPECT_EQ(ui::carbonModifiers(flags), mask) << std::hex << flags;
  EXPECT_EQ(ui::modifierFlagsForCarbon(0x1b00), all);
  // Unknown mask bits are dropped, not refused: with every bit set the result is still the four
  // flags, and with only bits outside 0x1b00 it is zero.
  EXPECT_EQ(ui::modifierFlagsForCarbon(UINT32_MAX), all);
  EXPECT_EQ(ui::modifierFlagsForCarbon(0x00ff | 0x0400 | 0x2000), 0u);
  // The glyphs come out in a fixed order of control, option, shift, command, whatever the order of
  // the flags here, and Caps Lock adds none.
  EXPECT_EQ(ui::modifiersGlyphs(Flag::command | Flag::shift | Flag::option | Flag::control | Flag::capsLock),
            "\u2303\u2325\u21E7\u2318");
}

TEST(KeyComboTest, NamedCodedAndStoredCombinations) {
  // K has code 40, and control with command gives 0x1000 + 0x100 = 0x1100. Caps Lock is lost when
  // the combination is made, so modifiers() cannot return it.
  ui::KeyCombo reset = ui::KeyCombo::named("K", Flag::command | Flag::control | Flag::capsLock);
  EXPECT_EQ(reset, (ui::KeyCombo{40, 0x1100}));
  EXPECT_EQ(reset.key(), Key::k);
  EXPECT_EQ(reset.modifiers(), Flag::command | Flag::control);
  EXPECT_EQ(reset.description(), "\u2303\u2318K");
  // An unknown name gives zero for both fields. Key::a also has code 0, so a zero code alone
  // doesn't mean that no key was found.
  EXPECT_EQ(ui::KeyCombo::named("no such key"), (ui::KeyCombo{0, 0}));

  // Code 10 is one of the gaps in the table. The combination keeps it all the same, and the
  // description shows just the modifier.
  ui::KeyCombo unnamed{10, 0x100};
  EXPECT_EQ(unnamed.key(), std::nullopt);
  EXPECT_EQ(unnamed.description(), "\u2318");
  unnamed.setKey(std::nullopt);
  EXPECT_EQ(unnamed.carbonKeyCode, 0u);

  EXPECT_EQ(ui::KeyCombo::fromDictionary(reset.dictionary()), reset);
  using os::Value;
  // Both entries must be present and be integers from 0 to 4294967295: a real 53, a boolean, -1
  // and 4294967296 are each refused, not converted or clamped. Values in range are kept as stored,
  // so a code without a key passes, and so do modifiers of 7, which hold none of the four mask
  // bits.
  const std::pair<Value, std::optional<ui::KeyCombo>> stored[] = {
      {Value::dict({{"keyCode", Value::integer(53)}, {"modifiers", Value::integer(0)}}), ui::KeyCombo{53, 0}},
      {Value::dict({{"keyCode", Value::integer(UINT32_MAX)}, {"modifiers", Value::integer(7)}}),
       ui::KeyCombo{UINT32_MAX, 7}},
      {Value::dict({{"keyCode", Value::integer(53)}}), std::nullopt},
      {Value::dict({{"keyCode", Value::real(53)}, {"modifiers", Value::integer(0)}}), std::nullopt},
      {Value::dict({{"keyCode", Value::integer(53)}, {"modifiers", Value::boolean(false)}}), std::nullopt},
      {Value::dict({{"keyCode", Value::integer(-1)}, {"modifiers", Value::integer(0)}}), std::nullopt},
      {Value::dict({{"keyCode", Value::integer(int64_t{UINT32_MAX} + 1)}, {"modifiers", Value::integer(0)}}),
       std::nullopt},
      {Value::integer(53), std::nullopt},
  };
  for (size_t i = 0; i < std::size(stored); ++i)
    EXPECT_EQ(ui::KeyCombo::fromDictionary(stored[i].first), stored[i].second) << "case " << i;
}

}  // namespace
