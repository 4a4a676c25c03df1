#pragma once
// A colour well: a control showing one colour. A person picks another in the presenter's colour
// chooser; the presenter then calls userPicked, which sets the colour and sends the action. Setting
// the colour from code sends nothing. Main queue only.
#include "platform/ui/color.h"
#include "platform/ui/control.h"

namespace ui {

class ColorWell : public Control {
 public:
  using Control::Control;
  const Color& color() const { return color_; }
  void setColor(Color c);
  // A person's pick: only when enabled.
  void userPicked(Color c);

 private:
  Color color_ = Color::white();
};

}  // namespace ui
