/*
 * Maps key-down shortcuts to editing actions and sends them through the application, leaving the
 * rest to ui::TextField.
 */
#include "app/controls/Editing.h"

#include <string>

#include "platform/ui/application.h"

namespace app {

bool Editing::performKeyEquivalent(const ui::Event& e) {
  if (e.type != ui::EventType::keyDown) return ui::TextField::performKeyEquivalent(e);
  // The comparisons below are for equality, so 0x100108 is cut to 0x100000 and matches Command.
  const uint64_t flags = e.modifierFlags & ~uint64_t{0xFFFF};
  const std::string& key = e.charactersIgnoringModifiers;
  std::string action;
  if (flags == commandKey) {
    if (key == "x")
      action = "cut:";
    else if (key == "c")
      action = "copy:";
    else if (key == "v")
      action = "paste:";
    else if (key == "z")
      action = "undo:";
    else if (key == "a")
      action = "selectAll:";
  } else if (flags == commandShiftKey && key == "Z") {
    // Capital Z, because Shift still shows in charactersIgnoringModifiers.
    action = "redo:";
  }
  // An unmapped key leaves action empty and sends nothing.
  if (!action.empty() && ui::Application::isRunning() &&
      ui::Application::shared().sendAction(action, static_cast<ui::Control*>(this)))
    return true;
  return ui::TextField::performKeyEquivalent(e);
}

}  // namespace app
