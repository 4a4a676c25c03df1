#pragma once
// Qt keys and modifiers in the model's raw terms (ui::KeyCode, ui::ModifierFlags).
//
// Promises:
//  - keyCodeFor gives the virtual key code of the key's place on a US keyboard: letters, digits
//    and punctuation (a shifted symbol has its key's code: '!' is 1's), Return 36 and keypad Enter
//    76 (Qt's Key_Enter), Tab 48, Space 49, Backspace 51, forward Delete 117, Escape 53, the arrows
//    123-126, Home 115, End 119, Page Up 116, Page Down 121, F1-F12, the keypad's digits and
//    operators (with Qt's keypad modifier) and the modifier keys themselves; nullopt for any other.
//  - modifierFlagsFor: Shift -> shift, Ctrl -> control, Alt -> option, Super (Qt's Meta on Linux)
//    -> command, keypad -> numericPad. Ctrl+Shift+Super+Esc is control|shift|command with 53.
//  - eventFor makes the model event of a Qt key event: keyDown / keyUp (flagsChanged for a
//    modifier key, its flags as they are after the key), the code (noKeyCode when unknown), the
//    flags, the typed characters, the characters ignoring every modifier but Shift, the repeat
//    flag and the window. Return gives "\r", keypad Enter "\x03", Tab "\t", Backspace "\x7f",
//    Escape "\x1b"; other keys the text Qt gives.
#include <QKeyEvent>
#include <cstdint>
#include <optional>

#include "platform/ui/event.h"

namespace desktop {

// The code of a key the table does not know; no real key has it.
inline constexpr uint16_t noKeyCode = 0xffff;

std::optional<uint16_t> keyCodeFor(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
uint64_t modifierFlagsFor(Qt::KeyboardModifiers modifiers);
ui::Event eventFor(const QKeyEvent& event, ui::Window* window);

}  // namespace desktop
