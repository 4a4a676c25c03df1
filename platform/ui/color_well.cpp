/*
 * Keeps a colour well's colour; a person's pick is stored before the action is sent.
 */
#include "platform/ui/color_well.h"

#include <utility>

#include "platform/os/runloop.h"

namespace ui {

void ColorWell::setColor(Color c) {
  os::assertMainThread("ColorWell::setColor");
  color_ = std::move(c);
}

void ColorWell::userPicked(Color c) {
  if (!isEnabled()) return;
  setColor(std::move(c));
  sendAction();
}

}  // namespace ui
