/*
 * Builds key and mouse events from their parts and answers two queries: whether an event's type is
 * a mouse type, and which modifiers the host reports as held now. Fields a builder is not given
 * keep the defaults of Event.
 */
#include "platform/ui/event.h"

#include "platform/os/host.h"

namespace ui {

Event Event::key(EventType type, uint16_t keyCode, std::string characters, uint64_t modifierFlags,
                 Window* window, std::string charactersIgnoringModifiers) {
  Event e;
  e.type = type;
  e.keyCode = keyCode;
  // The copy must come before the move below, which may leave characters empty.
  if (charactersIgnoringModifiers.empty()) charactersIgnoringModifiers = characters;
  e.characters = std::move(characters);
  e.charactersIgnoringModifiers = std::move(charactersIgnoringModifiers);
  e.modifierFlags = modifierFlags;
  e.window = window;
  return e;
}

Event Event::mouse(EventType type, Point locationInWindow, Window* window, uint64_t modifierFlags) {
  Event e;
  e.type = type;
  e.locationInWindow = locationInWindow;
  e.window = window;
  e.modifierFlags = modifierFlags;
  return e;
}

bool Event::isMouse() const {
  switch (type) {
    case EventType::leftMouseDown:
    case EventType::leftMouseUp:
    case EventType::rightMouseDown:
    case EventType::rightMouseUp:
    case EventType::mouseMoved:
    case EventType::leftMouseDragged:
    case EventType::rightMouseDragged:
    case EventType::mouseEntered:
    case EventType::mouseExited:
      return true;
    // Scroll wheel events land here too, along with the key types.
    default:
      return false;
  }
}

uint64_t Event::currentModifierFlags() {
  // Without a host the answer is 0, as if no modifier were held.
  return os::Host::isInstalled() ? os::Host::current().heldModifierFlags() : 0;
}

}  // namespace ui
