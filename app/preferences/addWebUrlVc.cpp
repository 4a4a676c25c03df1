/*
 * Edits one web-site entry in either the selected focus type's urlsArray or arrBlockedUrls, as
 * viewLoddedFromFocusType says. presentWebUrlSheet sets the mode on the shared sheet and presents
 * it; in edit mode the base class then calls fillForEditing, which notes currentRow and shows that
 * entry. btnAddClicked works on a copy of the list, so a refused entry leaves the real one
 * untouched, and only a passed check leads to writing back, reloading the table, saving and
 * closing. The focus type is looked up again at the click, through the Focus tab's selection.
 */
#include "app/preferences/addWebUrlVc.h"

#include <optional>
#include <utility>
#include <vector>

#include "app/controls/view_extensions.h"
#include "app/focus/focus_block.h"
#include "app/focus/focus_types.h"
#include "app/preferences/blockedUrlsVc.h"
#include "app/preferences/focusPreferencesVc.h"
#include "app/preferences/focus_type_rules.h"
#include "app/preferences/tblCellFocusPreferences.h"
#include "app/preferences/web_site_entry.h"
#include "app/shared/interface_texts.h"
#include "app/shared/state.h"
#include "platform/os/host.h"

namespace app {
namespace {

std::shared_ptr<focusPreferencesVc> focusTab() {
  return std::dynamic_pointer_cast<focusPreferencesVc>(focusPreferencesVcObj);
}

std::shared_ptr<blockedUrlsVc> blockedTab() {
  return std::dynamic_pointer_cast<blockedUrlsVc>(blockedUrlsVcObj);
}

// The focus type whose allowed sites the sheet edits: the Focus tab's selected type.
focusTypeEntry* selectedFocusType() {
  auto tab = focusTab();
  const int row = tab && tab->tblViewFocusType ? tab->tblViewFocusType->selectedRow() : -1;
  if (row < 0 || static_cast<size_t>(row) >= arrFocusType.size()) return nullptr;
  // This points into arrFocusType, so it holds only until that vector next grows, shrinks or is
  // replaced.
  return &arrFocusType[static_cast<size_t>(row)];
}

// No table or no selection (-1) gives 0, so the cast to size_t in fillForEditing cannot turn -1
// into a huge index.
int selectedRowOr0(const ui::TableView* table) {
  const int row = table ? table->selectedRow() : -1;
  return row < 0 ? 0 : row;
}

}  // namespace

void presentWebUrlSheet(ui::ViewController& presenter, bool fromFocusType, bool adding) {
  auto sheet = addWebUrlVcObj();
  if (!sheet) return;
  // Both flags go in before presenting: viewWillAppear reads isAdding and fillForEditing reads
  // viewLoddedFromFocusType, and the one sheet still carries the values of its last use.
  sheet->viewLoddedFromFocusType = fromFocusType;
  sheet->isAdding = adding;
  presenter.presentAsSheet(sheet);
}

void addWebUrlVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 420, 184));
  root->setIdentifier("addWebUrlVc");
  lblTitle = makeCentredLabel("lblTitle", ui::Rect(20, 146, 380, 24));
  textField = ui::TextField::field();
  textField->setIdentifier("textField");
  textField->setFrame(ui::Rect(20, 102, 380, 26));
  lblInvalidDomain = makeCentredLabel("lblInvalidDomain", ui::Rect(20, 52, 380, 44));
  lblInvalidDomain->textColor = ui::Color::systemRed();
  for (const auto& v :
       std::initializer_list<std::shared_ptr<ui::View>>{lblTitle, textField, lblInvalidDomain})
    root->addSubview(v);
  addButtons(*root);
  setView(std::move(root));
}

void addWebUrlVc::viewDidLoad() {
  textField->setPlaceholderString(focusPreferencesText("urlPlaceHolderString", "example.com"));
  lblInvalidDomain->setStringValue(focusPreferencesText("invalidDomainText", "Please enter a valid domain."));
  loadTexts("titleAddWebUrl", "titleEditWebUrl");
}

void addWebUrlVc::fillForEditing() {
  std::vector<std::string> list;
  if (viewLoddedFromFocusType) {
    auto tab = focusTab();
    currentRow = selectedRowOr0(tab ? tab->tblViewAllowedUrls.get() : nullptr);
    if (const focusTypeEntry* type = selectedFocusType())
      list = type->urlsArray.value_or(std::vector<std::string>{});
  } else {
    auto tab = blockedTab();
    currentRow = selectedRowOr0(tab ? tab->tblView.get() : nullptr);
    list = arrBlockedUrls;
  }
  // A row past the end, such as row 0 of an empty list, leaves the field empty as viewWillAppear
  // set it.
  if (static_cast<size_t>(currentRow) < list.size())
    textField->setStringValue(list[static_cast<size_t>(currentRow)]);
}

void addWebUrlVc::refuse(const std::string& message) {
  lblInvalidDomain->setStringValue(message);
  lblInvalidDomain->setHidden(false);
}

void addWebUrlVc::btnAddClicked() {
  const std::string entry = textField->stringValue();
  focusTypeEntry* type = viewLoddedFromFocusType ? selectedFocusType() : nullptr;
  // Without a selected type there is nowhere to store the entry, so the sheet stays open and
  // nothing changes.
  if (viewLoddedFromFocusType && !type) return;
  // From here on a null type means the blocked list, and the code below branches on that.
  std::vector<std::string> list =
      type ? type->urlsArray.value_or(std::vector<std::string>{}) : arrBlockedUrls;
  // An edited row that has gone (the list shrank meanwhile) is added instead of lost.
  const bool editing = !isAdding && static_cast<size_t>(currentRow) < list.size();
  // The edited row is named so that the check leaves it out; saving row 2 with its own text is no
  // duplicate of row 2.
  const std::optional<size_t> edited =
      editing ? std::optional<size_t>(static_cast<size_t>(currentRow)) : std::nullopt;
  switch (checkWebSiteEntry(list, entry, edited)) {
    case WebSiteEntryProblem::onlyAsterisks:
      refuse(viewLoddedFromFocusType
                 ? focusPreferencesText(
                       "invalidDomainTextSecond",
                       "If you want to allow all urls please select \"Allow all urls\" instead.")
                 : interfaceText("blockedUrlsViewInfo", "invalidDomainText")
                       .value_or("Adding * will block all urls. Please use another combination."));
      return;
    case WebSiteEntryProblem::duplicate:
      refuse(webSiteDuplicateMessage(
          focusPreferencesText("urlAlreadyExistsText", "<APPNAME> already exists in the list."), entry));
      return;
    case WebSiteEntryProblem::none:
      break;
  }
  if (editing)
    list[static_cast<size_t>(currentRow)] = entry;
  else
    list.push_back(entry);
  // Worked out before the list is moved away below. Adding to three entries shows row 3; editing
  // row 1 shows row 1.
  const int shownRow = editing ? currentRow : static_cast<int>(list.size()) - 1;
  if (type) {
    type->urlsArray = list;
    if (auto tab = focusTab()) {
      // The table reads urlsArray, so the reload follows the assignment; it also clears the
      // selection, so the row is selected after it.
      tab->tblViewAllowedUrls->reload();
      selectAndShowRow(*tab->tblViewAllowedUrls, shownRow);
    }
    saveFocusTypes();
    if (type->on()) focusBlock().fillAllowUrlArray();
  } else {
    arrBlockedUrls = std::move(list);
    if (auto tab = blockedTab()) {
      tab->tblView->reloadData();
      selectAndShowRow(*tab->tblView, shownRow);
    }
    storeBlockedUrls();
  }
  dismiss();
}

}  // namespace app
