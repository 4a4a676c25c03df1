/*
 * Looks keys up in one constant table that ties each Key to its code, name, glyph and further
 * spellings. Going from a Key indexes the table directly, while going from a code or a text scans
 * it from the top and gives nullopt when no row matches. A second, smaller table pairs event
 * modifier flags with mask bits and glyphs. KeyCombo keeps just a code and a mask, and uses these
 * lookups to build and describe itself.
 */
#include "platform/ui/keys.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>

#include "platform/ui/event.h"

namespace ui {
namespace {

// The strings are literals, so pointers and views taken from a row stay valid for the whole run.
struct KeyEntry {
  Key key;
  const char* name;  // the key's own name; its lower case names the key
  // Must differ in each row: the lookup by code returns the first match, so a repeated code would
  // hide the later key.
  uint32_t code;
  const char* glyph;
  // Whether the glyph also serves as a name. It is off where another key owns the same glyph: "0"
  // names zero, not keypad0, and the command sign names command, not rightCommand. Letters don't
  // need it, because their lowered glyph is already their name.
  bool namedByGlyph;
  // Compared as written, without lowering, so a spelling with a capital letter here would never
  // match the lowered text.
  std::array<const char*, 3> otherNames;  // unused places are null
};

// One row per key, in the order of Key.
const KeyEntry kKeys[] = {
    {Key::a, "a", 0, "A", false, {}},
    {Key::b, "b", 11, "B", false, {}},
    {Key::c, "c", 8, "C", false, {}},
    {Key::d, "d", 2, "D", false, {}},
    {Key::e, "e", 14, "E", false, {}},
    {Key::f, "f", 3, "F", false, {}},
    {Key::g, "g", 5, "G", false, {}},
    {Key::h, "h", 4, "H", false, {}},
    {Key::i, "i", 34, "I", false, {}},
    {Key::j, "j", 38, "J", false, {}},
    {Key::k, "k", 40, "K", false, {}},
    {Key::l, "l", 37, "L", false, {}},
    {Key::m, "m", 46, "M", false, {}},
    {Key::n, "n", 45, "N", false, {}},
    {Key::o, "o", 31, "O", false, {}},
    {Key::p, "p", 35, "P", false, {}},
    {Key::q, "q", 12, "Q", false, {}},
    {Key::r, "r", 15, "R", false, {}},
    {Key::s, "s", 1, "S", false, {}},
    {Key::t, "t", 17, "T", false, {}},
    {Key::u, "u", 32, "U", false, {}},
    {Key::v, "v", 9, "V", false, {}},
    {Key::w, "w", 13, "W", false, {}},
    {Key::x, "x", 7, "X", false, {}},
    {Key::y, "y", 16, "Y", false, {}},
    {Key::z, "z", 6, "Z", false, {}},
    {Key::zero, "zero", 29, "0", true, {}},
    {Key::one, "one", 18, "1", true, {}},
    {Key::two, "two", 19, "2", true, {}},
    {Key::three, "three", 20, "3", true, {}},
    {Key::four, "four", 21, "4", true, {}},
    {Key::five, "five", 23, "5", true, {}},
    {Key::six, "six", 22, "6", true, {}},
    {Key::seven, "seven", 26, "7", true, {}},
    {Key::eight, "eight", 28, "8", true, {}},
    {Key::nine, "nine", 25, "9", true, {}},
    {Key::period, "period", 47, ".", true, {}},
    {Key::quote, "quote", 39, "\"", true, {}},
    {Key::rightBracket, "rightBracket", 30, "]", true, {}},
    {Key::semicolon, "semicolon", 41, ";", true, {}},
    {Key::slash, "slash", 44, "/", true, {}},
    {Key::backslash, "backslash", 42, "\\", true, {}},
    {Key::comma, "comma", 43, ",", true, {}},
    {Key::equal, "equal", 24, "=", true, {}},
    {Key::grave, "grave", 50, "`", true, {"\u02CB", "\uFF40"}},
    {Key::leftBracket, "leftBracket", 33, "[", true, {}},
    {Key::minus, "minus", 27, "-", true, {}},
    {Key::space, "space", 49, "\u2423", true, {" "}},
    {Key::tab, "tab", 48, "\u21E5", true, {"\t"}},
    {Key::returnKey, "return", 36, "\u21A9\uFE0E", true, {"\r", "\u23CE", "\u2B90"}},
    {Key::command, "command", 55, "\u2318", true, {"\uF8FF"}},
    {Key::rightCommand, "rightCommand", 54, "\u2318", false, {}},
    {Key::option, "option", 58, "\u2325", true, {}},
    {Key::rightOption, "rightOption", 61, "\u2325", false, {}},
    {Key::control, "control", 59, "\u2303", true, {}},
    {Key::rightControl, "rightControl", 62, "\u2303", false, {}},
    {Key::shift, "shift", 56, "\u21E7", true, {}},
    {Key::rightShift, "rightShift", 60, "\u21E7", false, {}},
    {Key::function, "function", 63, "fn", true, {}},
    {Key::capsLock, "capsLock", 57, "\u21EA", true, {}},
    {Key::pageUp, "pageUp", 116, "\u21DE", true, {}},
    {Key::pageDown, "pageDown", 121, "\u21DF", true, {}},
    {Key::home, "home", 115, "\u2196", true, {}},
    {Key::end, "end", 119, "\u2198", true, {}},
    {Key::upArrow, "upArrow", 126, "\u2191", true, {}},
    {Key::rightArrow, "rightArrow", 124, "\u2192", true, {}},
    {Key::downArrow, "downArrow", 125, "\u2193", true, {}},
    {Key::leftArrow, "leftArrow", 123, "\u2190", true, {}},
    {Key::f1,
     "f1",
     122,
     "\uF860"
     "F1",
     true,
     {}},
    {Key::f2,
     "f2",
     120,
     "\uF860"
     "F2",
     true,
     {}},
    {Key::f3,
     "f3",
     99,
     "\uF860"
     "F3",
     true,
     {}},
    {Key::f4,
     "f4",
     118,
     "\uF860"
     "F4",
     true,
     {}},
    {Key::f5,
     "f5",
     96,
     "\uF860"
     "F5",
     true,
     {}},
    {Key::f6,
     "f6",
     97,
     "\uF860"
     "F6",
     true,
     {}},
    {Key::f7,
     "f7",
     98,
     "\uF860"
     "F7",
     true,
     {}},
    {Key::f8,
     "f8",
     100,
     "\uF860"
     "F8",
     true,
     {}},
    {Key::f9,
     "f9",
     101,
     "\uF860"
     "F9",
     true,
     {}},
    {Key::f10,
     "f10",
     109,
     "\uF861"
     "F10",
     true,
     {}},
    {Key::f11,
     "f11",
     103,
     "\uF861"
     "F11",
     true,
     {}},
    {Key::f12,
     "f12",
     111,
     "\uF861"
     "F12",
     true,
     {}},
    {Key::f13,
     "f13",
     105,
     "\uF861"
     "F13",
     true,
     {}},
    {Key::f14,
     "f14",
     107,
     "\uF861"
     "F14",
     true,
     {}},
    {Key::f15,
     "f15",
     113,
     "\uF861"
     "F15",
     true,
     {}},
    {Key::f16,
     "f16",
     106,
     "\uF861"
     "F16",
     true,
     {}},
    {Key::f17,
     "f17",
     64,
     "\uF861"
     "F17",
     true,
     {}},
    {Key::f18,
     "f18",
     79,
     "\uF861"
     "F18",
     true,
     {}},
    {Key::f19,
     "f19",
     80,
     "\uF861"
     "F19",
     true,
     {}},
    {Key::f20,
     "f20",
     90,
     "\uF861"
     "F20",
     true,
     {}},
    {Key::keypad0, "keypad0", 82, "0", false, {}},
    {Key::keypad1, "keypad1", 83, "1", false, {}},
    {Key::keypad2, "keypad2", 84, "2", false, {}},
    {Key::keypad3, "keypad3", 85, "3", false, {}},
    {Key::keypad4, "keypad4", 86, "4", false, {}},
    {Key::keypad5, "keypad5", 87, "5", false, {}},
    {Key::keypad6, "keypad6", 88, "6", false, {}},
    {Key::keypad7, "keypad7", 89, "7", false, {}},
    {Key::keypad8, "keypad8", 91, "8", false, {}},
    {Key::keypad9, "keypad9", 92, "9", false, {}},
    {Key::keypadClear, "keypadClear", 71, "\u2327", true, {}},
    {Key::keypadDecimal, "keypadDecimal", 65, ".", false, {}},
    {Key::keypadDivide, "keypadDivide", 75, "/", false, {}},
    {Key::keypadEnter, "keypadEnter", 76, "\u21A9\uFE0E", false, {}},
    {Key::keypadEquals, "keypadEquals", 81, "=", false, {}},
    {Key::keypadMinus, "keypadMinus", 78, "-", false, {}},
    {Key::keypadMultiply, "keypadMultiply", 67, "\U0001D5D1", false, {}},
    {Key::keypadPlus, "keypadPlus", 69, "+", false, {}},
    {Key::escape, "escape", 53, "\u238B", true, {}},
    {Key::deleteKey, "delete", 51, "\u232B", true, {}},
    {Key::forwardDelete, "forwardDelete", 117, "\u2326", true, {}},
    {Key::help, "help", 114, "?\u20DD", true, {}},
    {Key::volumeUp, "volumeUp", 72, "\U0001F50A", true, {}},
    {Key::volumeDown, "volumeDown", 73, "\U0001F509", true, {}},
    {Key::mute, "mute", 74, "\U0001F507", true, {}},
};
// Catches a missing or extra row, but not two rows in the wrong order; entry() relies on the order
// as well.
static_assert(std::size(kKeys) == kKeyCount);

// The enumerator's number is the row index, so the key must be one of the enumerators; there is no
// bounds check.
const KeyEntry& entry(Key key) { return kKeys[static_cast<int>(key)]; }

// The table's names are ASCII or caseless symbols, so ASCII lowering is their Unicode lowering.
std::string asciiLower(std::string_view s) {
  std::string out(s);
  // The bytes of multi-byte UTF-8 characters all lie outside A to Z, so in the glyph of f1 only
  // the F changes and the symbol before it stays intact.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string unicodeLower(std::string_view text) {
  // Malformed UTF-8 turns into U+FFFD here, which is in no name, so such text ends up naming no
  // key.
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language. Under Turkish rules "I"
  // would lower to a dotless i and no longer name the key i.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// Ties one modifier's event flag to its mask bit and glyph, so both conversions and the glyph text
// read the same rows and cannot drift apart.
struct ModifierEntry {
  uint64_t flag;
  uint32_t mask;
  const char* glyph;
};
// In the order their glyphs are written.
constexpr ModifierEntry kModifiers[] = {
    {ModifierFlags::control, CarbonModifier::control, "\u2303"},
    {ModifierFlags::option, CarbonModifier::option, "\u2325"},
    {ModifierFlags::shift, CarbonModifier::shift, "\u21E7"},
    {ModifierFlags::command, CarbonModifier::command, "\u2318"},
};

}  // namespace

uint32_t carbonKeyCode(Key key) { return entry(key).code; }

// Any code may be passed: one that no row has, such as 10 or 500, runs through the whole table and
// gives nullopt.
std::optional<Key> keyForCarbonKeyCode(uint32_t code) {
  for (const KeyEntry& k : kKeys)
    if (k.code == code) return k.key;
  return std::nullopt;
}

// Lowers the text once, then tries each row's name, its glyph where allowed, and its further
// spellings. "RETURN" becomes "return" and matches by name; "F12" becomes "f12" and matches
// likewise; "\r" matches return through its further spellings. Spaces are not trimmed, so " a"
// names nothing, and neither does an empty text.
std::optional<Key> keyNamed(std::string_view text) {
  const std::string lowered = unicodeLower(text);
  for (const KeyEntry& k : kKeys) {
    if (lowered == asciiLower(k.name) || (k.namedByGlyph && lowered == asciiLower(k.glyph))) return k.key;
    for (const char* other : k.otherNames)
      if (other && lowered == other) return k.key;
  }
  return std::nullopt;
}

std::string_view keyName(Key key) { return entry(key).name; }

std::string keyGlyph(Key key) { return entry(key).glyph; }

// Bits are translated one by one because the two sides number them differently: shift and command,
// 0x20000 | 0x100000, become 0x200 | 0x100 = 0x300. Adding caps lock (0x10000) changes nothing, as
// no row has that flag.
uint32_t carbonModifiers(uint64_t modifierFlags) {
  uint32_t mask = 0;
  for (const ModifierEntry& m : kModifiers)
    if (modifierFlags & m.flag) mask |= m.mask;
  return mask;
}

// Going there and back keeps only the four modifiers of the table, so flags that held caps lock or
// device bits do not return unchanged.
uint64_t modifierFlagsForCarbon(uint32_t mask) {
  uint64_t flags = 0;
  for (const ModifierEntry& m : kModifiers)
    if (mask & m.mask) flags |= m.flag;
  return flags;
}

// The table's order decides the text, not the bit values: command with shift gives the shift glyph
// first.
std::string modifiersGlyphs(uint64_t modifierFlags) {
  std::string out;
  for (const ModifierEntry& m : kModifiers)
    if (modifierFlags & m.flag) out += m.glyph;
  return out;
}

// The ui:: prefix is needed, since inside KeyCombo the plain names mean the data members. Key::k
// with shift and command gives code 40 and mask 0x300.
KeyCombo KeyCombo::of(Key key, uint64_t modifierFlags) {
  return {ui::carbonKeyCode(key), ui::carbonModifiers(modifierFlags)};
}

// An unknown name gives the same combination as "a", so a caller that must tell them apart has to
// ask keyNamed first.
KeyCombo KeyCombo::named(std::string_view name, uint64_t modifierFlags) {
  return of(keyNamed(name).value_or(Key::a), modifierFlags);
}

// A missing entry and one that is not an integer both end as an empty optional, so a single test
// covers them. The code need not belong to a known key, and the mask may hold bits outside the
// four modifiers.
std::optional<KeyCombo> KeyCombo::fromDictionary(const os::Value& dictionary) {
  const os::Value* code = dictionary.find("keyCode");
  const os::Value* mods = dictionary.find("modifiers");
  std::optional<int64_t> c = code ? code->asInt() : std::nullopt;
  std::optional<int64_t> m = mods ? mods->asInt() : std::nullopt;
  // The range is checked before narrowing to 32 bits: 4294967296 would otherwise wrap to 0, the
  // code of the key a, and -1 would become 4294967295.
  auto fits = [](std::optional<int64_t> v) { return v && *v >= 0 && *v <= int64_t{UINT32_MAX}; };
  if (!fits(c) || !fits(m)) return std::nullopt;
  return KeyCombo{static_cast<uint32_t>(*c), static_cast<uint32_t>(*m)};
}

// The stored mask is first turned back into event flags, which is what modifiersGlyphs expects.
// Code 40 with mask 0x300 gives the shift glyph, the command glyph and "K"; code 10 with the same
// mask gives just the two modifier glyphs.
std::string KeyCombo::description() const {
  std::string out = modifiersGlyphs(modifiers());
  if (std::optional<Key> k = key()) out += keyGlyph(*k);
  return out;
}

// Writes the raw code and mask under the same two keys that fromDictionary reads, so the names
// must change together. Both values are 32-bit unsigned and so within the range it accepts.
os::Value KeyCombo::dictionary() const {
  return os::Value::dict(
      {{"keyCode", os::Value::integer(carbonKeyCode)}, {"modifiers", os::Value::integer(carbonModifiers)}});
}

}  // namespace ui
