/*
 * Has its own make() because cursorButton::make() would create the plain type, without the padded
 * size.
 */
#include "app/controls/Button.h"

namespace app {

std::shared_ptr<Button> Button::make(std::string title) {
  auto b = std::make_shared<Button>(std::move(title));
  b->awakeFromNib();
  return b;
}

ui::Size Button::intrinsicContentSize() const {
  ui::Size plain = cursorButton::intrinsicContentSize();
  return ui::Size{plain.width + horizontalPadding, plain.height + verticalPadding};
}

}  // namespace app
