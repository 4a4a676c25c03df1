/*
 * Runs the common course of an add or edit sheet. A subclass makes the title, field and error line
 * in loadView and calls addButtons there, then calls loadTexts from viewDidLoad; both must have
 * run before viewWillAppear, which uses these outlets without testing them. After that each text
 * change sets the button, and a press goes to the subclass's btnAddClicked.
 */
#include "app/preferences/entry_sheet.h"

#include "app/controls/bind_action.h"
#include "app/shared/interface_texts.h"

namespace app {

std::string focusPreferencesText(const char* key, const std::string& builtIn) {
  return interfaceText("focusPreferencesInfo", key).value_or(builtIn);
}

void EntrySheet::addButtons(ui::View& root) {
  btnCancel = ui::Button::make("");
  btnCancel->setIdentifier("btnCancel");
  btnCancel->setFrame(ui::Rect(196, 12, 96, 30));
  bindAction(*btnCancel, this, &EntrySheet::btnCancelClicked);
  btnAdd = ui::Button::make("");
  btnAdd->setIdentifier("btnAdd");
  btnAdd->setFrame(ui::Rect(304, 12, 96, 30));
  bindAction(*btnAdd, this, &EntrySheet::btnAddClicked);
  root.addSubview(btnCancel);
  root.addSubview(btnAdd);
}

void EntrySheet::loadTexts(const char* titleAddKey, const char* titleEditKey) {
  btnCancel->setTitle(focusPreferencesText("buttonCancelText", "Cancel"));
  // The member's own value is the fallback, so a missing text leaves "Add" in place.
  buttonAddText = focusPreferencesText("buttonAddText", buttonAddText);
  buttonSaveText = focusPreferencesText("buttonSaveText", buttonSaveText);
  titleAdd_ = focusPreferencesText(titleAddKey, titleAdd_);
  titleEdit_ = focusPreferencesText(titleEditKey, titleEdit_);
  field_->onTextChange = weakly(this, &EntrySheet::controlTextDidChange);
}

void EntrySheet::viewWillAppear() {
  error_->setHidden(true);
  btnAdd->setKeyEquivalent("\r");
  btnAdd->setEnabled(false);
  field_->setStringValue("");
  title_->setStringValue(isAdding ? titleAdd_ : titleEdit_);
  btnAdd->setTitle(isAdding ? buttonAddText : buttonSaveText);
  // This comes last because the field is emptied above, which would wipe the entry filled in.
  if (!isAdding) fillForEditing();
}

void EntrySheet::controlTextDidChange(ui::TextField& field) {
  if (&field != field_.get()) return;
  error_->setHidden(true);
  // Only emptiness counts here: a single space already enables the button.
  btnAdd->setEnabled(!field.stringValue().empty());
}

void EntrySheet::btnCancelClicked() { dismiss(); }

}  // namespace app
