#pragma once
// Vertically centred text in a text field, for drawing, editing and selecting alike. The model
// has no cells: these give the one rectangle in which such a field's text is drawn, its editor
// placed while it is edited, and its selection shown.
#include "platform/ui/geometry.h"
#include "platform/ui/text_field.h"

namespace app {

class CustomTextFieldCell {
 public:
  // Keeps the title rectangle's x and width; height = textHeight, centred in the title rectangle.
  static ui::Rect centred(const ui::Rect& titleRect, double textHeight);
  // The field's text rectangle in its own coordinates: its bounds as the title rectangle, the
  // height its text asks for as the text height.
  static ui::Rect textFrame(const ui::TextField& field);
};

}  // namespace app
