#pragma once
// The sheet that adds a focus type or changes the selected one's name and colour (scene
// "addFocusTypeVc", one instance). The presenter sets isAdding before each presentation.
//
// Promises (main queue):
//  - Add is enabled only while the name has a character (blanks count); in edit mode Save waits
//    for an edit of the name or a colour pick.
//  - A name another type holds, compared lower-cased (the edited type left out), shows
//    "Focus type with the same name already exist." and changes nothing.
//  - A new type (every application and site allowed, two empty lists, off) goes just before the
//    default type, which an empty list gets back first; it is selected. Editing changes only
//    "name" and "color" (six upper-case hex digits).
//  - Afterwards the whole list is stored, the Pomodoro window's list refilled and the focus start
//    window closed when it shows its start screen.
#include <memory>
#include <string>

#include "app/preferences/entry_sheet.h"
#include "platform/ui/button.h"
#include "platform/ui/color_well.h"
#include "platform/ui/controller.h"
#include "platform/ui/text_field.h"

namespace app {

class addFocusTypeVc : public EntrySheet {
 public:
  addFocusTypeVc() : EntrySheet("Add Focus Type", "Edit Focus Type") {}
  void loadView() override;
  void viewDidLoad() override;

  std::shared_ptr<ui::TextField>& lblViewTitle = title_;
  std::shared_ptr<ui::TextField> lblTitleName;
  std::shared_ptr<ui::TextField> lblTitleColor;
  std::shared_ptr<ui::TextField>& textFieldFocusType = field_;
  std::shared_ptr<ui::ColorWell> colorWell;
  std::shared_ptr<ui::TextField>& lblError = error_;

  std::string& titleAddFocusType = titleAdd_;
  std::string& titleEditFocusType = titleEdit_;

  void colorWellClicked();
  void btnAddClicked() override;

 private:
  void fillForEditing() override;
};

}  // namespace app
