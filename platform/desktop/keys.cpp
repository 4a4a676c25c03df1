/*
 * Translates Qt key events into the model's key events: a key code, the characters typed, the
 * modifier flags and a time. The constant table kKeys is what both eventFor and keyCodeFor look
 * keys up in, through entryFor. eventFor then chooses between a modifier change and a plain key
 * down or up, and takes characters from the table first, from Qt's text second. modifierFlagsFor
 * stands apart from the table and also serves Input's mouse events and its query of held
 * modifiers. Nothing here keeps state between calls.
 */
#include "platform/desktop/keys.h"

#include <QString>
#include <string>

namespace desktop {
namespace {

namespace Flag = ui::ModifierFlags;

// The table's rows fill these fields by position, so a new field belongs at the end, with a
// default that suits the existing rows.
struct KeyEntry {
  int qtKey;
  // Several Qt keys may share one code, since Qt names a key by the symbol it gives: 1 and ! are
  // both 18.
  uint16_t code;
  bool keypad = false;               // only with Qt's keypad modifier
  // nullptr and "" differ: nullptr falls back to Qt's text, while "" states that the key types
  // nothing.
  const char* characters = nullptr;  // what the key types, when not Qt's text
  // Any value but 0 makes eventFor report the key as flagsChanged instead of a key down or up.
  uint64_t modifier = 0;             // the flag a modifier key holds
};

// The one table of keys: Qt key -> code, what it types and, for a modifier key, its flag.
// Function keys type the platform's private-use characters.
constexpr KeyEntry kKeys[] = {
    {Qt::Key_A, 0},
    {Qt::Key_S, 1},
    {Qt::Key_D, 2},
    {Qt::Key_F, 3},
    {Qt::Key_H, 4},
    {Qt::Key_G, 5},
    {Qt::Key_Z, 6},
    {Qt::Key_X, 7},
    {Qt::Key_C, 8},
    {Qt::Key_V, 9},
    {Qt::Key_B, 11},
    {Qt::Key_Q, 12},
    {Qt::Key_W, 13},
    {Qt::Key_E, 14},
    {Qt::Key_R, 15},
    {Qt::Key_Y, 16},
    {Qt::Key_T, 17},
    {Qt::Key_1, 18},
    {Qt::Key_Exclam, 18},
    {Qt::Key_2, 19},
    {Qt::Key_At, 19},
    {Qt::Key_3, 20},
    {Qt::Key_NumberSign, 20},
    {Qt::Key_4, 21},
    {Qt::Key_Dollar, 21},
    {Qt::Key_6, 22},
    {Qt::Key_AsciiCircum, 22},
    {Qt::Key_5, 23},
    {Qt::Key_Percent, 23},
    {Qt::Key_Equal, 24},
    {Qt::Key_Plus, 24},
    {Qt::Key_9, 25},
    {Qt::Key_ParenLeft, 25},
    {Qt::Key_7, 26},
    {Qt::Key_Ampersand, 26},
    {Qt::Key_Minus, 27},
    {Qt::Key_Underscore, 27},
    {Qt::Key_8, 28},
    {Qt::Key_Asterisk, 28},
    {Qt::Key_0, 29},
    {Qt::Key_ParenRight, 29},
    {Qt::Key_BracketRight, 30},
    {Qt::Key_BraceRight, 30},
    {Qt::Key_O, 31},
    {Qt::Key_U, 32},
    {Qt::Key_BracketLeft, 33},
    {Qt::Key_BraceLeft, 33},
    {Qt::Key_I, 34},
    {Qt::Key_P, 35},
    {Qt::Key_Return, 36, false, "\r"},
    {Qt::Key_L, 37},
    {Qt::Key_J, 38},
    {Qt::Key_Apostrophe, 39},
    {Qt::Key_QuoteDbl, 39},
    {Qt::Key_K, 40},
    {Qt::Key_Semicolon, 41},
    {Qt::Key_Colon, 41},
    {Qt::Key_Backslash, 42},
    {Qt::Key_Bar, 42},
    {Qt::Key_Comma, 43},
    {Qt::Key_Less, 43},
    {Qt::Key_Slash, 44},
    {Qt::Key_Question, 44},
    {Qt::Key_N, 45},
    {Qt::Key_M, 46},
    {Qt::Key_Period, 47},
    {Qt::Key_Greater, 47},
    {Qt::Key_Tab, 48, false, "\t"},
    {Qt::Key_Backtab, 48, false, "\t"},  // Shift+Tab
    {Qt::Key_Space, 49, false, " "},
    {Qt::Key_QuoteLeft, 50},
    {Qt::Key_AsciiTilde, 50},
    {Qt::Key_Backspace, 51, false, "\x7f"},
    {Qt::Key_Escape, 53, false, "\x1b"},
    {Qt::Key_Super_R, 54, false, "", Flag::command},
    {Qt::Key_Meta, 55, false, "", Flag::command},
    {Qt::Key_Super_L, 55, false, "", Flag::command},
    {Qt::Key_Shift, 56, false, "", Flag::shift},
    {Qt::Key_CapsLock, 57, false, "", Flag::capsLock},
    {Qt::Key_Alt, 58, false, "", Flag::option},
    {Qt::Key_Control, 59, false, "", Flag::control},
    {Qt::Key_AltGr, 61, false, "", Flag::option},
    {Qt::Key_Period, 65, true},
    {Qt::Key_Comma, 65, true},
    {Qt::Key_Asterisk, 67, true},
    {Qt::Key_Plus, 69, true},
    {Qt::Key_Clear, 71, true},
    {Qt::Key_Slash, 75, true},
    {Qt::Key_Enter, 76, false, "\x03"},  // on the keypad or not
    {Qt::Key_Minus, 78, true},
    {Qt::Key_Equal, 81, true},
    {Qt::Key_0, 82, true},
    {Qt::Key_1, 83, true},
    {Qt::Key_2, 84, true},
    {Qt::Key_3, 85, true},
    {Qt::Key_4, 86, true},
    {Qt::Key_5, 87, true},
    {Qt::Key_6, 88, true},
    {Qt::Key_7, 89, true},
    {Qt::Key_8, 91, true},
    {Qt::Key_9, 92, true},
    {Qt::Key_F5, 96, false, "\uF708"},
    {Qt::Key_F6, 97, false, "\uF709"},
    {Qt::Key_F7, 98, false, "\uF70A"},
    {Qt::Key_F3, 99, false, "\uF706"},
    {Qt::Key_F8, 100, false, "\uF70B"},
    {Qt::Key_F9, 101, false, "\uF70C"},
    {Qt::Key_F11, 103, false, "\uF70E"},
    {Qt::Key_F10, 109, false, "\uF70D"},
    {Qt::Key_F12, 111, false, "\uF70F"},
    {Qt::Key_Help, 114, false, "\uF746"},
    {Qt::Key_Insert, 114, false, "\uF746"},  // where a US keyboard has Help
    {Qt::Key_Home, 115, false, "\uF729"},
    {Qt::Key_PageUp, 116, false, "\uF72C"},
    {Qt::Key_Delete, 117, false, "\uF728"},
    {Qt::Key_F4, 118, false, "\uF707"},
    {Qt::Key_End, 119, false, "\uF72B"},
    {Qt::Key_F2, 120, false, "\uF705"},
    {Qt::Key_PageDown, 121, false, "\uF72D"},
    {Qt::Key_F1, 122, false, "\uF704"},
    {Qt::Key_Left, 123, false, "\uF702"},
    {Qt::Key_Right, 124, false, "\uF703"},
    {Qt::Key_Down, 125, false, "\uF701"},
    {Qt::Key_Up, 126, false, "\uF700"},
};

// Finds the row whose keypad mark agrees with the modifiers, or else the main key's row. With the
// keypad modifier, Key_5 passes over code 23 and returns 87; Key_Left has no keypad row and ends
// at 123. A key listed only for the keypad, such as Key_Clear, gives nullptr without that
// modifier.
const KeyEntry* entryFor(int qtKey, Qt::KeyboardModifiers modifiers) {
  // The table lists letters by their capitals, so 'a' (97) becomes 65, which is Qt::Key_A.
  if (qtKey >= 'a' && qtKey <= 'z') qtKey -= 'a' - 'A';
  const KeyEntry* plain = nullptr;
  for (const KeyEntry& k : kKeys) {
    if (k.qtKey != qtKey) continue;
    if (k.keypad == modifiers.testFlag(Qt::KeypadModifier)) return &k;
    // A keypad key without its own entry (a keypad arrow) is the main key.
    if (!k.keypad && !plain) plain = &k;
  }
  return plain;
}

std::string utf8(const QString& s) { return s.toStdString(); }

// What the key types with no modifier but Shift.
std::string charactersIgnoringModifiers(const QKeyEvent& event, const KeyEntry* entry) {
  // Keys such as Return and the arrows end here, with the same characters whether Shift is held or
  // not.
  if (entry && entry->characters) return entry->characters;
  int key = event.key();
  bool shift = event.modifiers().testFlag(Qt::ShiftModifier);
  // Qt names a letter's key by its capital.
  if (key < Qt::Key_Space || key > 0x10ffff) return utf8(event.text());
  // From here the key's number is itself a Unicode code point. Qt's text would not do, because
  // Control changes it: Control+A carries the text "\x01", yet this gives "a", or "A" with Shift.
  char32_t c = static_cast<char32_t>(key);
  QString s = QString::fromUcs4(&c, 1);
  return utf8(shift ? s : s.toLower());
}

}  // namespace

// An unknown key gives nullopt and not 0, because 0 is a real code, that of A.
std::optional<uint16_t> keyCodeFor(int qtKey, Qt::KeyboardModifiers modifiers) {
  const KeyEntry* k = entryFor(qtKey, modifiers);
  if (!k) return std::nullopt;
  return k->code;
}

// The pairs must agree with the modifier keys' rows in kKeys (Control with control, Meta with
// command); otherwise eventFor would set or clear another flag than the one Qt reports. Caps Lock
// has no bit in Qt's modifiers, so its flag comes only from its own key's row.
uint64_t modifierFlagsFor(Qt::KeyboardModifiers modifiers) {
  uint64_t flags = 0;
  if (modifiers.testFlag(Qt::ShiftModifier)) flags |= Flag::shift;
  if (modifiers.testFlag(Qt::ControlModifier)) flags |= Flag::control;
  if (modifiers.testFlag(Qt::AltModifier)) flags |= Flag::option;
  if (modifiers.testFlag(Qt::MetaModifier)) flags |= Flag::command;
  if (modifiers.testFlag(Qt::KeypadModifier)) flags |= Flag::numericPad;
  return flags;
}

ui::Event eventFor(const QKeyEvent& event, ui::Window* window) {
  const KeyEntry* entry = entryFor(event.key(), event.modifiers());
  bool down = event.type() != QEvent::KeyRelease;
  uint64_t flags = modifierFlagsFor(event.modifiers());
  ui::Event e;
  if (entry && entry->modifier) {
    // Qt reports the flags from before the key on some systems, after it on others.
    e.type = ui::EventType::flagsChanged;
    // Setting or clearing the key's own flag gives one result for either report: a Shift press
    // yields shift whether Qt's flags held it already or not, and its release yields none.
    flags = down ? flags | entry->modifier : flags & ~entry->modifier;
  } else {
    e.type = down ? ui::EventType::keyDown : ui::EventType::keyUp;
    // The table wins over Qt's text, so Backspace types "\x7f" where Qt's text would be "\b".
    e.characters = entry && entry->characters ? entry->characters : utf8(event.text());
    e.charactersIgnoringModifiers = charactersIgnoringModifiers(event, entry);
  }
  // A key outside the table still makes an event, with Qt's text and this marker as its code.
  e.keyCode = entry ? entry->code : noKeyCode;
  e.modifierFlags = flags;
  e.isARepeat = event.isAutoRepeat();
  e.window = window;
  // Qt counts milliseconds and the model's event takes seconds, as in Input::button: 1500 becomes
  // 1.5.
  e.timestamp = static_cast<double>(event.timestamp()) / 1000.0;
  return e;
}

}  // namespace desktop
