/*
 * Builds the sheet for a focus type's name and colour and writes the result into the shared list
 * arrFocusType. In edit mode the row selected in the focus tab's table decides which entry is
 * meant; it is looked up when the fields are filled and again on saving. A save checks the name,
 * changes the list, updates the table, closes the sheet and then announces the change. Without the
 * tab an addition still reaches the list, but an edit has no row to work on.
 */
#include "app/preferences/addFocusTypeVc.h"

#include <utility>

#include "app/controls/bind_action.h"
#include "app/controls/view_extensions.h"
#include "app/preferences/focusPreferencesVc.h"
#include "app/preferences/focus_type_rules.h"
#include "app/shared/formatting.h"
#include "app/shared/interface_texts.h"
#include "app/shared/state.h"

namespace app {
namespace {

// Null when the tab does not exist or is of another class, so callers test the result.
std::shared_ptr<focusPreferencesVc> focusTab() {
  return std::dynamic_pointer_cast<focusPreferencesVc>(focusPreferencesVcObj);
}

// -1 also stands for a missing tab or table, which callers treat like no selection.
int selectedTypeRow() {
  auto tab = focusTab();
  return tab && tab->tblViewFocusType ? tab->tblViewFocusType->selectedRow() : -1;
}

}  // namespace

void addFocusTypeVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 420, 200));
  root->setIdentifier("addFocusTypeVc");
  lblViewTitle = makeCentredLabel("lblViewTitle", ui::Rect(20, 160, 380, 24));
  lblTitleName = makeLabel("lblTitleName", ui::Rect(20, 116, 80, 22));
  textFieldFocusType = ui::TextField::field();
  textFieldFocusType->setIdentifier("textFieldFocusType");
  textFieldFocusType->setFrame(ui::Rect(104, 114, 296, 26));
  lblError = makeCentredLabel("lblError", ui::Rect(20, 90, 380, 20));
  lblError->maximumNumberOfLines = 1;
  lblError->textColor = ui::Color::systemRed();
  lblTitleColor = makeLabel("lblTitleColor", ui::Rect(20, 60, 80, 22));
  colorWell = std::make_shared<ui::ColorWell>(ui::Rect(104, 56, 60, 28));
  colorWell->setIdentifier("colorWell");
  colorWell->setColor(colorFromHexText("1E90FF"));
  bindAction(*colorWell, this, &addFocusTypeVc::colorWellClicked);
  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
           lblViewTitle, lblTitleName, textFieldFocusType, lblError, lblTitleColor, colorWell})
    root->addSubview(v);
  addButtons(*root);
  setView(std::move(root));
}

void addFocusTypeVc::viewDidLoad() {
  lblTitleName->setStringValue(focusPreferencesText("titleTitle", "Title:"));
  lblTitleColor->setStringValue(focusPreferencesText("titleColor", "Color:"));
  lblError->setStringValue(
      focusPreferencesText("errorSameFocusType", "Focus type with the same name already exist."));
  loadTexts("titleAddFocusType", "titleEditFocusType");
}

void addFocusTypeVc::fillForEditing() {
  // The row comes from the table and not from the list, so both ends are checked before it is used
  // as an index.
  const int row = selectedTypeRow();
  const focusTypeEntry* type = row >= 0 && static_cast<size_t>(row) < arrFocusType.size()
                                   ? &arrFocusType[static_cast<size_t>(row)]
                                   : nullptr;
  textFieldFocusType->setStringValue(type ? type->name.value_or("") : std::string());
  // A type without a colour leaves the well showing its previous one, at first the colour set in
  // loadView.
  if (type && type->color) colorWell->setColor(colorFromHexText(*type->color));
}

void addFocusTypeVc::colorWellClicked() {
  // In edit mode a new colour is a change worth saving, provided there is a name. When adding, a
  // colour alone does not enable the button.
  if (!isAdding) btnAdd->setEnabled(!textFieldFocusType->stringValue().empty());
}

void addFocusTypeVc::btnAddClicked() {
  const std::string name = textFieldFocusType->stringValue();
  const int row = selectedTypeRow();
  // Stays empty when adding. In edit mode it leaves the entry itself out of the name check, so a
  // new colour can be saved under an unchanged name.
  std::optional<size_t> edited;
  if (!isAdding) {
    // With no valid selection nothing is changed and the sheet stays open.
    if (row < 0 || static_cast<size_t>(row) >= arrFocusType.size()) return;
    edited = static_cast<size_t>(row);
  }
  if (!isFocusNameAvailable(arrFocusType, name, edited)) {
    lblError->setHidden(false);
    return;
  }
  const std::string color = getColorString(colorWell->color());
  auto tab = focusTab();
  if (isAdding) {
    // Has to come before begin() is taken, because it may itself add the default type to the list.
    // For an empty list the new type goes to index 0 and the default type ends up at 1.
    const size_t at = prepareForNewType(arrFocusType);
    arrFocusType.insert(arrFocusType.begin() + static_cast<std::ptrdiff_t>(at), newFocusType(name, color));
    // The table is reloaded before the selection, so that the new row exists when it is selected.
    if (tab) {
      tab->tblViewFocusType->reloadData();
      tab->selectType(static_cast<int>(at));
      tab->checkState();
    }
  } else {
    focusTypeEntry& type = arrFocusType[*edited];
    type.name = name;
    type.color = color;
    if (tab) {
      tab->tblViewFocusType->reloadData();
      tab->selectType(row);
      tab->checkState();
    }
  }
  // Clears the message of an earlier rejected name, as the same sheet is presented again later.
  lblError->setHidden(true);
  dismiss();
  // Comes after both branches, when the list already holds the addition or the edit.
  focusTypesChanged();
}

}  // namespace app
