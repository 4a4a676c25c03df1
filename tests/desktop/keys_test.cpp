/*
 * Fixes in tables how Qt keys turn into the model's key events: codes by place on a US keyboard,
 * modifier flags, and the characters carried. The first two tests pass plain values to keyCodeFor
 * and modifierFlagsFor; the third builds whole QKeyEvents and checks what eventFor makes of them,
 * so it needs Qt set up first.
 */
#include "platform/desktop/keys.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <string>

#include "tests/desktop/desktop_fixture.h"

namespace desktop {
namespace {

namespace Flag = ui::ModifierFlags;
using ui::EventType;

TEST(KeysTest, QtKeysMapToTheCodesOfTheirUsKeyboardPlaces) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    // Empty means the key has no code. Zero cannot say that, as it is the code of A.
    std::optional<uint16_t> code;
  };
  // The keypad modifier picks a different place for the same Qt key: 0 is 29 in the digit row and
  // 82 on the keypad. Shift changes the Qt key instead, so Key_Exclam has to lead back to 18, the
  // code of 1, and Backtab shares 48 with Tab.
  const Case cases[] = {
      {Qt::Key_Return, Qt::NoModifier, 36},
      {Qt::Key_Enter, Qt::KeypadModifier, 76},
      {Qt::Key_Enter, Qt::NoModifier, 76},
      {Qt::Key_Escape, Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier, 53},
      {Qt::Key_A, Qt::NoModifier, 0},
      {'a', Qt::NoModifier, 0},  // a lower-case key value is the same key
      {Qt::Key_S, Qt::ShiftModifier, 1},
      {Qt::Key_K, Qt::NoModifier, 40},
      {Qt::Key_Q, Qt::MetaModifier, 12},
      {Qt::Key_1, Qt::NoModifier, 18},
      {Qt::Key_Exclam, Qt::ShiftModifier, 18},  // Shift+1
      {Qt::Key_0, Qt::NoModifier, 29},
      {Qt::Key_0, Qt::KeypadModifier, 82},
      {Qt::Key_9, Qt::KeypadModifier, 92},
      {Qt::Key_Minus, Qt::NoModifier, 27},
      {Qt::Key_Minus, Qt::KeypadModifier, 78},
      {Qt::Key_Slash, Qt::NoModifier, 44},
      {Qt::Key_QuoteLeft, Qt::NoModifier, 50},
      {Qt::Key_Tab, Qt::NoModifier, 48},
      {Qt::Key_Backtab, Qt::ShiftModifier, 48},
      {Qt::Key_Space, Qt::NoModifier, 49},
      {Qt::Key_Backspace, Qt::NoModifier, 51},
      {Qt::Key_Delete, Qt::NoModifier, 117},
      {Qt::Key_Home, Qt::NoModifier, 115},
      {Qt::Key_End, Qt::NoModifier, 119},
      {Qt::Key_PageUp, Qt::NoModifier, 116},
      {Qt::Key_PageDown, Qt::NoModifier, 121},
      {Qt::Key_Left, Qt::NoModifier, 123},
      {Qt::Key_Right, Qt::NoModifier, 124},
      {Qt::Key_Down, Qt::NoModifier, 125},
      {Qt::Key_Up, Qt::NoModifier, 126},
      {Qt::Key_Up, Qt::KeypadModifier, 126},  // a keypad arrow is the arrow
      {Qt::Key_F1, Qt::NoModifier, 122},
      {Qt::Key_F5, Qt::NoModifier, 96},
      {Qt::Key_F12, Qt::NoModifier, 111},
      {Qt::Key_Shift, Qt::ShiftModifier, 56},
      {Qt::Key_Super_L, Qt::NoModifier, 55},
      {Qt::Key_F13, Qt::NoModifier, std::nullopt},
      {Qt::Key_Adiaeresis, Qt::NoModifier, std::nullopt},
      {Qt::Key_VolumeUp, Qt::NoModifier, std::nullopt},
      {0, Qt::NoModifier, std::nullopt},
      {Qt::Key_unknown, Qt::NoModifier, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(keyCodeFor(c.key, c.modifiers), c.code) << std::hex << c.key;
}

TEST(KeysTest, ModifiersMapToTheModelFlagsWithCtrlAsControlAndSuperAsCommand) {
  struct Case {
    Qt::KeyboardModifiers modifiers;
    uint64_t flags;
  };
  // Combined modifiers give their flags or-ed together, and a modifier without a model flag, such
  // as the group switch, adds nothing.
  const Case cases[] = {
      {Qt::NoModifier, 0},
      {Qt::ShiftModifier, Flag::shift},
      {Qt::ControlModifier, Flag::control},
      {Qt::AltModifier, Flag::option},
      {Qt::MetaModifier, Flag::command},
      {Qt::KeypadModifier, Flag::numericPad},
      {Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier,
       Flag::control | Flag::shift | Flag::command},
      {Qt::GroupSwitchModifier, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(modifierFlagsFor(c.modifiers), c.flags) << c.modifiers.toInt();
}

TEST(KeysTest, EventsCarryCodeFlagsCharactersAndRepeat) {
  // Key events belong to the application's keyboard device.
  desktoptest::ensureQt();
  // The first five fields build the Qt event; type and those after it are what the model event
  // must hold. The repeat field serves for both.
  struct Case {
    QEvent::Type qtType;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool repeat;
    EventType type;
    uint16_t code;
    uint64_t flags;
    std::string characters;
    std::string ignoringModifiers;
  };
  // The text is not always passed on as it stands: keypad Enter's \r becomes \x03, Backspace's \b
  // becomes \x7f, and Up, which has no text, gets U+F700. With Ctrl+C the control character stays
  // in characters while ignoringModifiers has a plain c; Shift still counts there, so Shift+A
  // gives A in both. A letter without a code carries noKeyCode and keeps its text.
  const Case cases[] = {
      {QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", false, EventType::keyDown, 36, 0, "\r", "\r"},
      {QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, "\r", false, EventType::keyDown, 76,
       Flag::numericPad, "\x03", "\x03"},
      {QEvent::KeyPress, Qt::Key_Escape, Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier, "\x1b",
       false, EventType::keyDown, 53, Flag::control | Flag::shift | Flag::command, "\x1b", "\x1b"},
      {QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a", false, EventType::keyUp, 0, 0, "a", "a"},
      {QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A", true, EventType::keyDown, 0, Flag::shift, "A",
       "A"},
      {QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "\x03", false, EventType::keyDown, 8, Flag::control,
       "\x03", "c"},
      {QEvent::KeyPress, Qt::Key_Z, Qt::MetaModifier | Qt::ShiftModifier, "Z", false, EventType::keyDown, 6,
       Flag::command | Flag::shift, "Z", "Z"},
      {QEvent::KeyPress, Qt::Key_Exclam, Qt::ShiftModifier, "!", false, EventType::keyDown, 18, Flag::shift,
       "!", "!"},
      {QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b", false, EventType::keyDown, 51, 0, "\x7f",
       "\x7f"},
      {QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, "", false, EventType::keyDown, 126, 0, "\uF700",
       "\uF700"},
      {QEvent::KeyPress, Qt::Key_Adiaeresis, Qt::NoModifier, "\u00e4", false, EventType::keyDown, noKeyCode,
       0, "\u00e4", "\u00e4"},
      // A modifier key changes the flags: held after its press, gone after its release.
      {QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier, "", false, EventType::flagsChanged, 56, Flag::shift,
       "", ""},
      {QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier | Qt::ShiftModifier, "", false,
       EventType::flagsChanged, 59, Flag::shift, "", ""},
  };
  for (const Case& c : cases) {
    QKeyEvent qt(c.qtType, c.key, c.modifiers, c.text, c.repeat);
    // No window is given, so the rows cover the key's own data and not where it goes.
    ui::Event e = eventFor(qt, nullptr);
    SCOPED_TRACE(std::to_string(c.key));
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.keyCode, c.code);
    // For modifier keys the flags differ from the Qt modifiers put in: Shift pressed with none
    // gives shift, and Control released with Ctrl and Shift leaves shift alone.
    EXPECT_EQ(e.modifierFlags, c.flags);
    EXPECT_EQ(e.characters, c.characters);
    EXPECT_EQ(e.charactersIgnoringModifiers, c.ignoringModifiers);
    EXPECT_EQ(e.isARepeat, c.repeat);
  }
}

}  // namespace
}  // namespace desktop
