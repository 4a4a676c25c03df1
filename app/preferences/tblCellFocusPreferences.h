#pragma once
// The row of every list of the preferences: a small picture, a colour swatch, the row's text and
// a button nothing uses. Each list fills the parts it shows; the cell adds no behaviour.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/box.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

namespace app {

inline constexpr const char* kPreferenceCellIdentifier = "tblCellFocusPreferences";
// The system's picture of a network, shown beside each web-site entry.
inline constexpr const char* kNetworkImage = "NSImageNameNetwork";

class tblCellFocusPreferences : public ui::TableCellView {
 public:
  using ui::TableCellView::TableCellView;
  // A row `width` by `height`: swatch (or picture) at the start, the text after it (two lines
  // when the row has room for them).
  static std::shared_ptr<tblCellFocusPreferences> make(double width, double height = 24);

  std::shared_ptr<ui::ImageView> imgView;
  std::shared_ptr<ui::Box> boxColor;
  std::shared_ptr<ui::TextField> lblTitle;
  std::shared_ptr<ui::Button> btnCell;

  // A web-site row: the entry beside the network picture; none: an empty row.
  void showWebSite(const std::optional<std::string>& entry);
};

// Registers the cell under its identifier with the table.
void registerPreferenceCell(ui::TableView& table, double width, double height = 24);

// Selects the row alone and scrolls the list's scroll view (when it has one) to show it.
void selectAndShowRow(ui::TableView& table, int row);

// A list of these rows in a scroll view at `frame`; `table` gets the new table.
template <class Table>
std::shared_ptr<ui::ScrollView> preferenceList(const char* identifier, ui::Rect frame,
                                               ui::TableViewDataSource* source, std::shared_ptr<Table>& table,
                                               double rowHeight = 24) {
  const double width = frame.width() - ui::ScrollView::kScrollerWidth;
  table = std::make_shared<Table>(ui::Rect(0, 0, width, 0));
  table->setIdentifier(identifier);
  table->setDataSource(source);
  table->rowHeight = rowHeight;
  registerPreferenceCell(*table, width, rowHeight);
  auto scroll = ui::ScrollView::make(frame);
  scroll->setIdentifier(std::string(identifier) + "Scroll");
  scroll->setDocumentView(table);
  return scroll;
}

}  // namespace app
