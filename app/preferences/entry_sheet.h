#pragma once
// What the add/edit sheets of the preferences share: a title, one text field, an error line, Cancel
// and Add (Save when editing). Each sheet names these outlets as its own and keeps what it edits.
//
// Promises (main queue):
//  - Each time the sheet appears: the error hidden, Add the return key's button and disabled, the
//    field emptied, then the title and Add's title of the mode (isAdding), then, when editing,
//    the sheet's fillForEditing() puts in what is edited.
//  - A change of the field hides the error and enables Add while the text has a character.
//  - Cancel closes the sheet, changing nothing.
//  - The texts are the focus preferences' section's (built-in English where it has none).
#include <memory>
#include <string>
#include <utility>

#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/text_field.h"

namespace app {

class EntrySheet : public ui::ViewController {
 public:
  EntrySheet(std::string titleAdd, std::string titleEdit)
      : titleAdd_(std::move(titleAdd)), titleEdit_(std::move(titleEdit)) {}
  void viewWillAppear() override;

  std::shared_ptr<ui::Button> btnAdd;
  std::shared_ptr<ui::Button> btnCancel;

  bool isAdding = true;
  std::string buttonAddText = "Add";
  std::string buttonSaveText = "Save";

  void controlTextDidChange(ui::TextField& field);
  virtual void btnAddClicked() = 0;
  void btnCancelClicked();

 protected:
  // The sheet's own outlets, named by the sheet; made in its loadView.
  std::shared_ptr<ui::TextField> title_;
  std::shared_ptr<ui::TextField> field_;
  std::shared_ptr<ui::TextField> error_;
  std::string titleAdd_;
  std::string titleEdit_;

  // Cancel and Add in the bottom right corner of `root`.
  void addButtons(ui::View& root);
  // From viewDidLoad: the texts (the titles by their keys) and the field's change.
  void loadTexts(const char* titleAddKey, const char* titleEditKey);
  // The entry being edited, shown when the sheet appears in edit mode.
  virtual void fillForEditing() = 0;
};

// A text of the focus preferences' section, else the built-in one.
std::string focusPreferencesText(const char* key, const std::string& builtIn);

}  // namespace app
