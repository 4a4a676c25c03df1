/*
 * Holds the last requested cursor in one process-wide variable and turns cursor values into fixed
 * names; setting it only records the value here.
 */
#include "platform/ui/cursor.h"

#include "platform/os/runloop.h"

namespace ui {

namespace {
Cursor g_cursor = Cursor::arrow;
}

void setCursor(Cursor c) {
  os::assertMainThread("ui::setCursor");
  g_cursor = c;
}

Cursor currentCursor() { return g_cursor; }

const char* cursorName(Cursor c) {
  switch (c) {
    case Cursor::arrow:
      return "arrow";
    case Cursor::pointingHand:
      return "pointingHand";
    case Cursor::iBeam:
      return "iBeam";
    case Cursor::crosshair:
      return "crosshair";
    case Cursor::openHand:
      return "openHand";
    case Cursor::closedHand:
      return "closedHand";
    case Cursor::operationNotAllowed:
      return "operationNotAllowed";
  }
  // Reached only by a value outside the enumerators, since each one has its own case above.
  return "arrow";
}

}  // namespace ui
