/*
 * Switches the cursor as the pointer enters and leaves; awakeFromNib() adds the tracking area that
 * brings those events, so make() calls it before returning the button.
 */
#include "app/controls/cursorButton.h"

#include "platform/ui/cursor.h"

namespace app {

std::shared_ptr<cursorButton> cursorButton::make(std::string title) {
  auto b = std::make_shared<cursorButton>(std::move(title));
  b->awakeFromNib();
  return b;
}

void cursorButton::awakeFromNib() { addTrackingArea(trackingOptions, bounds()); }

void cursorButton::mouseEntered(const ui::Event& /*e*/) { ui::setCursor(ui::Cursor::pointingHand); }

void cursorButton::mouseExited(const ui::Event& /*e*/) { ui::setCursor(ui::Cursor::arrow); }

}  // namespace app
