#pragma once
// One row of the routine list: a table cell whose one label shows "n.   Name".
#include <memory>

#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

namespace app {

class tblCellHabits : public ui::TableCellView {
 public:
  using ui::TableCellView::TableCellView;
  // A cell with its label (identifier "lblTitle") filling it.
  static std::shared_ptr<tblCellHabits> make();

  std::shared_ptr<ui::TextField> lblTitle;
};

}  // namespace app
