/*
 * Shows arrBlockedUrls in a table and keeps the list, the table and the stored copy in step. The
 * shared vector is the model: the table's callbacks read it directly, so a removal changes it
 * first, then reloads, then stores. Adding and editing go to the web-site sheet, which finds this
 * tab through blockedUrlsVcObj and carries out the same steps itself.
 */
#include "app/preferences/blockedUrlsVc.h"

#include <utility>

#include "app/controls/bind_action.h"
#include "app/controls/view_extensions.h"
#include "app/preferences/addWebUrlVc.h"
#include "app/preferences/focus_type_rules.h"
#include "app/preferences/tblCellFocusPreferences.h"
#include "app/shared/interface_texts.h"
#include "app/shared/state.h"
#include "platform/os/host.h"

namespace app {

void storeBlockedUrls() {
  // The whole list is written rather than the change, so call this after arrBlockedUrls has its
  // new content.
  os::Host::current().defaults().set(kUserdefaultsArrBlockedUrls, stringArray(arrBlockedUrls));
}

void blockedUrlsVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 640, 384));
  root->setIdentifier("blockedUrlsVc");
  lblTitle = makeLabel("lblTitle", ui::Rect(20, 350, 600, 22));
  root->addSubview(lblTitle);
  root->addSubview(preferenceList("tblView", ui::Rect(20, 56, 600, 286), this, tblView));
  btnAddUrl = ui::Button::make("+");
  btnAddUrl->setIdentifier("btnAddUrl");
  btnAddUrl->setFrame(ui::Rect(20, 14, 50, 30));
  bindAction(*btnAddUrl, this, &blockedUrlsVc::btnAddUrlClicked);
  btnRemoveUrl = ui::Button::make("\u2212");
  btnRemoveUrl->setIdentifier("btnRemoveUrl");
  btnRemoveUrl->setFrame(ui::Rect(74, 14, 50, 30));
  bindAction(*btnRemoveUrl, this, &blockedUrlsVc::btnRemoveUrlClicked);
  root->addSubview(btnAddUrl);
  root->addSubview(btnRemoveUrl);
  setView(std::move(root));
}

void blockedUrlsVc::viewDidLoad() {
  lblTitle->setStringValue(interfaceText("blockedUrlsViewInfo", "title").value_or("Always Blocked URLs"));
  tblView->doubleAction = weakly(this, &blockedUrlsVc::tableRowAllowedUrlsDoubleClicked);
  // From here the web-site sheet can reach this tab to read its selected row and reload its table.
  blockedUrlsVcObj = shared_from_this();
  // numberOfRows uses btnRemoveUrl, so the first explicit reload waits until loadView has made the
  // button.
  tblView->reloadData();
}

void blockedUrlsVc::btnAddUrlClicked() { presentWebUrlSheet(*this, false, true); }

void blockedUrlsVc::tableRowAllowedUrlsDoubleClicked() {
  // The sheet takes row 0 when nothing is selected, so without this test a double-click beside the
  // rows would open the first entry.
  if (tblView->selectedRow() < 0) return;
  presentWebUrlSheet(*this, false, false);
}

void blockedUrlsVc::btnRemoveUrlClicked() {
  const int row = tblView->selectedRow();
  // The negative test comes first because -1 cast to size_t would be a huge number.
  if (row < 0 || static_cast<size_t>(row) >= arrBlockedUrls.size()) return;
  arrBlockedUrls.erase(arrBlockedUrls.begin() + row);
  tblView->reloadData();
  storeBlockedUrls();
}

int blockedUrlsVc::numberOfRows(ui::TableView&) {
  // Counting the rows also sets the button, so the reload after removing the last entry turns it
  // off.
  btnRemoveUrl->setEnabled(!arrBlockedUrls.empty());
  return static_cast<int>(arrBlockedUrls.size());
}

std::shared_ptr<ui::View> blockedUrlsVc::viewFor(ui::TableView& tableView, int row) {
  auto cell =
      std::dynamic_pointer_cast<tblCellFocusPreferences>(tableView.makeView(kPreferenceCellIdentifier));
  if (!cell) return std::make_shared<ui::TableCellView>();
  // The cell type is shared with the list of focus types; its colour swatch has no use for a web
  // site.
  cell->boxColor->setHidden(true);
  const bool inList = row >= 0 && static_cast<size_t>(row) < arrBlockedUrls.size();
  cell->showWebSite(inList ? std::optional<std::string>(arrBlockedUrls[static_cast<size_t>(row)])
                           : std::nullopt);
  return cell;
}

void blockedUrlsVc::selectionDidChange(ui::TableView& tableView) {
  os::Host::current().console().print("tableViewSelectionDidChange");
  if (&tableView == tblView.get()) btnRemoveUrl->setEnabled(tableView.selectedRow() >= 0);
}

}  // namespace app
