/*
 * Holds the process-wide pasteboard, created at the first call to general().
 */
#include "platform/ui/pasteboard.h"

namespace ui {

Pasteboard& Pasteboard::general() {
  static Pasteboard board;
  return board;
}

}  // namespace ui
