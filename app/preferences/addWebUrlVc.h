#pragma once
// The sheet that adds a web-site entry or changes one (scene "addWebUrlVc", one instance), for
// the selected focus type's allowed sites (viewLoddedFromFocusType) or the always-blocked list.
// The presenter sets isAdding and viewLoddedFromFocusType before each presentation.
//
// Promises (main queue):
//  - The button is enabled only while the text has a character; in edit mode Save waits for an
//    edit.
//  - Refused, with the message under the field and nothing changed: an entry of asterisks only
//    (each list has its own message), and one equal to another entry of the list when both are
//    lower-cased (the edited one left out): "<entry> already exists in the list.".
//  - Otherwise the entry is stored as typed: appended, or in place of the edited one; the list's
//    table shows it selected; the list is stored (the running type's block follows at once).
#include <memory>
#include <string>

#include "app/preferences/entry_sheet.h"
#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/text_field.h"

namespace app {

class addWebUrlVc : public EntrySheet {
 public:
  addWebUrlVc() : EntrySheet("Add Web Url", "Edit Web Url") {}
  void loadView() override;
  void viewDidLoad() override;

  std::shared_ptr<ui::TextField>& lblInvalidDomain = error_;
  std::shared_ptr<ui::TextField>& textField = field_;
  std::shared_ptr<ui::TextField>& lblTitle = title_;

  bool viewLoddedFromFocusType = true;
  int currentRow = 0;
  std::string& titleAddWebUrl = titleAdd_;
  std::string& titleEditWebUrl = titleEdit_;

  void btnAddClicked() override;

 private:
  void fillForEditing() override;
  void refuse(const std::string& message);
};

// Presents the one entry sheet over `presenter`'s view for the list and mode given.
void presentWebUrlSheet(ui::ViewController& presenter, bool fromFocusType, bool adding);

}  // namespace app
