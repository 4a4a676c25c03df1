/*
 * Stores a box's fill colour, with the change asserted to be on the main thread.
 */
#include "platform/ui/box.h"

#include "platform/os/runloop.h"

namespace ui {

void Box::setFillColor(Color c) {
  os::assertMainThread("Box::setFillColor");
  fillColor_ = std::move(c);
}

}  // namespace ui
