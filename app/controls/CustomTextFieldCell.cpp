/*
 * Centres text by splitting the spare height: text 16 high in 30 starts at minY + 7, and taller
 * text overhangs both edges equally.
 */
#include "app/controls/CustomTextFieldCell.h"

namespace app {

ui::Rect CustomTextFieldCell::centred(const ui::Rect& titleRect, double textHeight) {
  return ui::Rect(titleRect.minX(), titleRect.minY() + (titleRect.height() - textHeight) / 2,
                  titleRect.width(), textHeight);
}

ui::Rect CustomTextFieldCell::textFrame(const ui::TextField& field) {
  return centred(field.bounds(), field.intrinsicContentSize().height);
}

}  // namespace app
