/*
 * Builds a table cell around one label, which is also set as the inherited textField, so both
 * pointers reach the same view.
 */
#include "app/routine/tblCellHabits.h"

#include "app/controls/view_extensions.h"

namespace app {

std::shared_ptr<tblCellHabits> tblCellHabits::make() {
  auto cell = std::make_shared<tblCellHabits>(ui::Rect(0, 0, 400, 24));
  cell->lblTitle = ui::TextField::label("");
  cell->lblTitle->setIdentifier("lblTitle");
  cell->addSubview(cell->lblTitle);
  app::addConstraints(*cell, *cell->lblTitle);
  cell->textField = cell->lblTitle;
  return cell;
}

}  // namespace app
