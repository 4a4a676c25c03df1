#pragma once
// The always-blocked web sites tab: lists arrBlockedUrls, adds and changes entries through the
// web-site entry sheet and removes the selected one; every change is stored at once under
// kUserdefaultsArrBlockedUrls. The browser check reads the list on its next tick.
//
// Promises (main queue):
//  - Remove is enabled after a reload exactly when the list is not empty, after a selection
//    change exactly when a row is selected; without a selected row it does nothing.
//  - A double-click with no selected row opens nothing.
#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

namespace app {

class blockedUrlsVc : public ui::ViewController, public ui::TableViewDataSource {
 public:
  void loadView() override;
  void viewDidLoad() override;

  std::shared_ptr<ui::Button> btnAddUrl;
  std::shared_ptr<ui::Button> btnRemoveUrl;
  std::shared_ptr<ui::TextField> lblTitle;
  std::shared_ptr<ui::TableView> tblView;

  void btnAddUrlClicked();
  void btnRemoveUrlClicked();
  void tableRowAllowedUrlsDoubleClicked();

  int numberOfRows(ui::TableView& tableView) override;
  std::shared_ptr<ui::View> viewFor(ui::TableView& tableView, int row) override;
  void selectionDidChange(ui::TableView& tableView) override;
};

// Stores the whole arrBlockedUrls under kUserdefaultsArrBlockedUrls.
void storeBlockedUrls();

}  // namespace app
