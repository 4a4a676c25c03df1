#pragma once
// The keyboard's keys by name, with their virtual key codes and glyphs, and the modifier sets in
// the hot-key service's mask terms.
//
// Promises:
//  - Key lists 113 keys; carbonKeyCode gives each its virtual key code (the platform's published
//    values: a 0, s 1, k 40, return 36, escape 53, f1 122, upArrow 126). keyForCarbonKeyCode is
//    its inverse: nullopt for 10, 52, 66, 68, 70, 77, 93-95, 102, 104, 108, 110, 112 and above 126.
//  - keyNamed lower-cases the whole text (Unicode) and compares it exactly with the 187 names:
//    every key's own name in lower case ("rightcommand", "f12"), most keys' glyphs as well, and a
//    few further spellings (" " for space, "\r" for return). No name belongs to two keys.
//  - keyGlyph: a letter's capital, a digit, a punctuation mark's character, or the key's symbol.
//  - The modifier mapping takes only control, option, shift and command, in both directions; any
//    other bit (caps lock, function, device bits) is dropped. A set's description is the glyphs of
//    its modifiers in the order control, option, shift, command.
//  - KeyCombo::named gives the key `a` for a text no key is named by.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/value.h"

namespace ui {

// clang-format off
enum class Key : uint8_t {
  a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
  zero, one, two, three, four, five, six, seven, eight, nine,
  period, quote, rightBracket, semicolon, slash, backslash, comma, equal, grave, leftBracket, minus,
  space, tab, returnKey,
  command, rightCommand, option, rightOption, control, rightControl, shift, rightShift, function, capsLock,
  pageUp, pageDown, home, end, upArrow, rightArrow, downArrow, leftArrow,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20,
  keypad0, keypad1, keypad2, keypad3, keypad4, keypad5, keypad6, keypad7, keypad8, keypad9,
  keypadClear, keypadDecimal, keypadDivide, keypadEnter, keypadEquals, keypadMinus, keypadMultiply, keypadPlus,
  escape, deleteKey, forwardDelete, help, volumeUp, volumeDown, mute,
};
// clang-format on
inline constexpr int kKeyCount = static_cast<int>(Key::mute) + 1;

uint32_t carbonKeyCode(Key key);
std::optional<Key> keyForCarbonKeyCode(uint32_t code);
std::optional<Key> keyNamed(std::string_view text);
// The key's own name as written in code ("rightCommand", "return").
std::string_view keyName(Key key);
std::string keyGlyph(Key key);

// Event modifier flags (ui::ModifierFlags) <-> the hot-key service's mask.
namespace CarbonModifier {
inline constexpr uint32_t command = 0x100;
inline constexpr uint32_t shift = 0x200;
inline constexpr uint32_t option = 0x800;
inline constexpr uint32_t control = 0x1000;
}  // namespace CarbonModifier
uint32_t carbonModifiers(uint64_t modifierFlags);
uint64_t modifierFlagsForCarbon(uint32_t mask);
std::string modifiersGlyphs(uint64_t modifierFlags);

// A key code with a modifier mask, as the hot-key service registers it.
struct KeyCombo {
  uint32_t carbonKeyCode = 0;
  uint32_t carbonModifiers = 0;

  static KeyCombo of(Key key, uint64_t modifierFlags = 0);
  static KeyCombo named(std::string_view keyName, uint64_t modifierFlags = 0);
  // nullopt unless both "keyCode" and "modifiers" are integers that fit 32 unsigned bits.
  static std::optional<KeyCombo> fromDictionary(const os::Value& dictionary);

  std::optional<Key> key() const { return keyForCarbonKeyCode(carbonKeyCode); }
  // None stores code 0.
  void setKey(std::optional<Key> key) { carbonKeyCode = key ? ui::carbonKeyCode(*key) : 0; }
  uint64_t modifiers() const { return modifierFlagsForCarbon(carbonModifiers); }
  void setModifiers(uint64_t flags) { carbonModifiers = ui::carbonModifiers(flags); }
  // The modifiers' glyphs, then the key's (none when the code names no key).
  std::string description() const;
  os::Value dictionary() const;

  bool operator==(const KeyCombo&) const = default;
};

}  // namespace ui
