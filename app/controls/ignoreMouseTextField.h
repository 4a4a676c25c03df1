#pragma once
// A text field the mouse never hits: clicks reach what lies beneath it.
#include "platform/ui/text_field.h"

namespace app {

class ignoreMouseTextField : public ui::TextField {
 public:
  using ui::TextField::TextField;
  ui::View* hitTest(ui::Point /*pointInSuperview*/) override { return nullptr; }
};

}  // namespace app
