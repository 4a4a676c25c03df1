#pragma once
// Input events as the host delivers them to Application::sendEvent.
// Type numbers, key codes and modifier bits are the platform's raw values; an event mask is
// 1 << type.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/ui/geometry.h"

namespace ui {

class Window;
struct TrackingArea;

enum class EventType : int {
  leftMouseDown = 1,
  leftMouseUp = 2,
  rightMouseDown = 3,
  rightMouseUp = 4,
  mouseMoved = 5,
  leftMouseDragged = 6,
  rightMouseDragged = 7,
  mouseEntered = 8,
  mouseExited = 9,
  keyDown = 10,
  keyUp = 11,
  flagsChanged = 12,
  scrollWheel = 22,
};

constexpr uint64_t eventMask(EventType t) { return uint64_t{1} << static_cast<int>(t); }
namespace EventMask {
inline constexpr uint64_t leftMouseDown = eventMask(EventType::leftMouseDown);
inline constexpr uint64_t leftMouseUp = eventMask(EventType::leftMouseUp);
inline constexpr uint64_t rightMouseDown = eventMask(EventType::rightMouseDown);
inline constexpr uint64_t rightMouseUp = eventMask(EventType::rightMouseUp);
inline constexpr uint64_t mouseEntered = eventMask(EventType::mouseEntered);
inline constexpr uint64_t mouseExited = eventMask(EventType::mouseExited);
inline constexpr uint64_t keyDown = eventMask(EventType::keyDown);
inline constexpr uint64_t keyUp = eventMask(EventType::keyUp);
inline constexpr uint64_t flagsChanged = eventMask(EventType::flagsChanged);
inline constexpr uint64_t any = ~uint64_t{0};
}  // namespace EventMask

namespace ModifierFlags {
inline constexpr uint64_t capsLock = 0x10000;
inline constexpr uint64_t shift = 0x20000;
inline constexpr uint64_t control = 0x40000;
inline constexpr uint64_t option = 0x80000;
inline constexpr uint64_t command = 0x100000;
inline constexpr uint64_t numericPad = 0x200000;
inline constexpr uint64_t help = 0x400000;
inline constexpr uint64_t function = 0x800000;
// The bits that mean keys held (the low 16 bits are device dependent).
inline constexpr uint64_t deviceIndependentMask = 0xffff0000;
}  // namespace ModifierFlags

// Virtual key codes of the platform's keyboard layout.
namespace KeyCode {
inline constexpr uint16_t a = 0;
inline constexpr uint16_t s = 1;
inline constexpr uint16_t x = 7;
inline constexpr uint16_t c = 8;
inline constexpr uint16_t v = 9;
inline constexpr uint16_t q = 12;
inline constexpr uint16_t w = 13;
inline constexpr uint16_t z = 6;
inline constexpr uint16_t k = 40;
inline constexpr uint16_t returnKey = 36;
inline constexpr uint16_t tab = 48;
inline constexpr uint16_t space = 49;
inline constexpr uint16_t deleteKey = 51;
inline constexpr uint16_t escape = 53;
inline constexpr uint16_t keypadEnter = 76;
inline constexpr uint16_t leftArrow = 123;
inline constexpr uint16_t rightArrow = 124;
inline constexpr uint16_t downArrow = 125;
inline constexpr uint16_t upArrow = 126;
}  // namespace KeyCode

class Event {
 public:
  EventType type = EventType::keyDown;
  uint16_t keyCode = 0;
  uint64_t modifierFlags = 0;
  std::string characters;
  std::string charactersIgnoringModifiers;
  bool isARepeat = false;
  Point locationInWindow;
  Window* window = nullptr;  // nullptr: not aimed at a window (the status item, a bare key)
  int clickCount = 1;
  double timestamp = 0;
  // For mouseEntered / mouseExited: the area whose owner gets the event.
  std::shared_ptr<TrackingArea> trackingArea;

  static Event key(EventType type, uint16_t keyCode, std::string characters, uint64_t modifierFlags = 0,
                   Window* window = nullptr, std::string charactersIgnoringModifiers = {});
  static Event keyDown(uint16_t keyCode, std::string characters, uint64_t modifierFlags = 0,
                       Window* window = nullptr) {
    return key(EventType::keyDown, keyCode, std::move(characters), modifierFlags, window);
  }
  static Event mouse(EventType type, Point locationInWindow, Window* window, uint64_t modifierFlags = 0);

  uint64_t mask() const { return eventMask(type); }
  bool isKey() const { return type == EventType::keyDown || type == EventType::keyUp; }
  bool isMouse() const;

  // The modifier keys held now (the host's, read at the call).
  static uint64_t currentModifierFlags();
};

}  // namespace ui
