#pragma once
// The mouse cursor the program asked for last (arrow at launch).
#include <string>

namespace ui {

enum class Cursor { arrow, pointingHand, iBeam, crosshair, openHand, closedHand, operationNotAllowed };

void setCursor(Cursor c);
Cursor currentCursor();
// "arrow", "pointingHand", ...
const char* cursorName(Cursor c);

}  // namespace ui
