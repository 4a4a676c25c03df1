#pragma once
// The large action button: a cursorButton whose intrinsic size is the plain button's plus the
// whole padding (not per side): horizontalPadding on the width, verticalPadding on the height.
#include <memory>
#include <string>

#include "app/controls/cursorButton.h"
#include "platform/ui/geometry.h"

namespace app {

class Button : public cursorButton {
 public:
  using cursorButton::cursorButton;
  static std::shared_ptr<Button> make(std::string title = {});

  double horizontalPadding = 30.0;
  double verticalPadding = 30.0;

  ui::Size intrinsicContentSize() const override;
};

}  // namespace app
