/*
 * Builds the row view that the preferences' lists share and registers it with their tables. The
 * registered factory calls make(), which lays the subviews out once from the width and height
 * given at registration. Filling a row is left to its list, except for a web-site row, which
 * showWebSite() fills.
 */
#include "app/preferences/tblCellFocusPreferences.h"

#include "app/controls/view_extensions.h"
#include "platform/ui/text_role.h"

namespace app {

std::shared_ptr<tblCellFocusPreferences> tblCellFocusPreferences::make(double width, double height) {
  auto cell = std::make_shared<tblCellFocusPreferences>(ui::Rect(0, 0, width, height));
  // At the default height of 24 the middle is 12, so the picture spans 4 to 20 and the swatch 6 to
  // 18. Both start at x 6 and share that place.
  const double middle = height / 2;
  cell->imgView = std::make_shared<ui::ImageView>(ui::Rect(6, middle - 8, 16, 16));
  cell->imgView->setIdentifier("imgView");
  cell->boxColor = std::make_shared<ui::Box>(ui::Rect(6, middle - 6, 12, 12));
  cell->boxColor->setIdentifier("boxColor");
  cell->boxColor->cornerRadius = 3;
  cell->lblTitle = makeLabel("lblTitle", ui::Rect(28, 2, width - 34, height - 4));
  cell->lblTitle->maximumNumberOfLines = height >= 36 ? 2 : 1;
  cell->lblTitle->textRole = ui::TextRole::body;
  cell->btnCell = ui::Button::make("");
  cell->btnCell->setIdentifier("btnCell");
  cell->btnCell->setFrame(ui::Rect(width - 22, middle - 8, 16, 16));
  cell->btnCell->setHidden(true);
  cell->textField = cell->lblTitle;
  cell->addSubview(cell->boxColor);
  cell->addSubview(cell->imgView);
  cell->addSubview(cell->lblTitle);
  cell->addSubview(cell->btnCell);
  return cell;
}

void tblCellFocusPreferences::showWebSite(const std::optional<std::string>& entry) {
  lblTitle->setStringValue(entry.value_or(""));
  // Without an entry the picture is cleared too, so a row filled earlier keeps nothing of its old
  // content.
  imgView->setImage(entry ? std::optional<ui::Image>(ui::Image::system(kNetworkImage)) : std::nullopt);
}

void selectAndShowRow(ui::TableView& table, int row) {
  table.selectRowIndexes({row});
  auto* scroll = dynamic_cast<ui::ScrollView*>(table.superview());
  std::shared_ptr<ui::View> shown = table.viewAtRow(row);
  if (scroll && shown) scroll->scrollRectToVisible(shown->frame());
}

void registerPreferenceCell(ui::TableView& table, double width, double height) {
  table.registerPrototype(kPreferenceCellIdentifier,
                          [width, height] { return tblCellFocusPreferences::make(width, height); });
}

}  // namespace app
