/*
 * Drives the Focus tab: the focus types at the left, and the selected type's switch, allowed
 * applications and allowed web sites at the right. arrFocusType is the shared model, and the right
 * side finds its type through the selected row. A selection change runs through selectionDidChange
 * to showSelectedType, which redraws the right side. Changes to the lists go into the model, then
 * to the tables, then to storage, and the running block is refilled. The switch only asks for a
 * start or an end; focusModeStarted and focusModeFinished set it once the state has changed.
 */
#include "app/preferences/focusPreferencesVc.h"

#include <string>
#include <utility>

#include "app/controls/CToggleButton.h"
#include "app/controls/bind_action.h"
#include "app/controls/commonWindowController.h"
#include "app/controls/customBox.h"
#include "app/controls/view_extensions.h"
#include "app/focus/focus_block.h"
#include "app/focus/focus_types.h"
#include "app/focus/startingFocusModeVc.h"
#include "app/preferences/addFocusTypeVc.h"
#include "app/preferences/addWebUrlVc.h"
#include "app/preferences/application_entries.h"
#include "app/preferences/focus_type_rules.h"
#include "app/preferences/preferencesTabViewController.h"
#include "app/preferences/preferencesWindowController.h"
#include "app/preferences/tblCellFocusPreferences.h"
#include "app/shared/application_names.h"
#include "app/shared/formatting.h"
#include "app/shared/interface_texts.h"
#include "app/shared/state.h"
#include "platform/os/host.h"
#include "platform/ui/alert.h"
#include "platform/ui/window.h"

namespace app {
namespace {

constexpr double kTypeListWidth = 182;
constexpr double kPanelWidth = 404;
// A margin of 10 on each side and the scroller come off the panel. The list's frame adds the
// scroller back, which makes it 384 wide in a box of 404.
constexpr double kListWidth = kPanelWidth - 20 - ui::ScrollView::kScrollerWidth;
constexpr double kTypeRowHeight = 52;

std::string text(const char* key, const char* builtIn) {
  return interfaceText("focusPreferencesInfo", key).value_or(builtIn);
}

void print(const std::string& line) { os::Host::current().console().print(line); }

// The type's allowed applications or web sites; none when the list is of another kind.
std::vector<std::string> allowedEntries(const focusTypeEntry& type, bool apps) {
  return (apps ? type.appsArray : type.urlsArray).value_or(std::vector<std::string>{});
}

std::shared_ptr<ui::Button> iconButton(const char* identifier, const char* title, ui::Rect frame) {
  auto b = ui::Button::make(title);
  b->setIdentifier(identifier);
  b->setFrame(frame);
  return b;
}

// The result can be null, so callers test it before attaching a sheet to it.
ui::Window* preferencesWindow() { return shownWindow(preferencesWindowControllerObj().get()); }

void setOn(ui::Button& b, bool value) { b.setState(value ? ui::ControlState::on : ui::ControlState::off); }

void fillRunning(bool apps) { apps ? focusBlock().fillAllowAppArray() : focusBlock().fillAllowUrlArray(); }

}  // namespace

// Turning the table off also drops its selection, so no row stays marked for the remove button;
// turning it on again selects nothing.
void preferenceTable::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (!enabled) deselectAll();
}

// The selection is cleared first because the same row number may stand for another entry, or
// another type's list, after the reload.
void preferenceTable::reload() {
  deselectAll();
  reloadData();
}

// While disabled, the click is not passed on to the base class, so it cannot select a row.
void preferenceTable::mouseDown(const ui::Event& e) {
  if (enabled_) ui::TableView::mouseDown(e);
}

// Call this after types are inserted, removed or changed. It also closes the start window if that
// shows the starting screen: showStartingFocusMode is handed a row number, and rows shift when the
// list changes, so after deleting row 1 the former row 2 is row 1.
void focusTypesChanged() {
  saveFocusTypes();
  resetPomodoroVcFocusListIfNeeded();
  auto start = startingFocusWindowControllerObj();
  ui::Window* window = shownWindow(start.get());
  if (window && start->contentViewController() == startingFocusModeVcObj()) window->close();
}

// Does nothing unless the tab exists, the preferences window is shown and the Focus tab is in
// front. In the other cases viewWillAppear brings the switch up to date through reloadData when
// the tab next appears.
void focusTabFollowsRunningState(bool started) {
  auto tab = std::dynamic_pointer_cast<focusPreferencesVc>(focusPreferencesVcObj);
  auto prefs = preferencesWindowControllerObj();
  if (!tab || !shownWindow(prefs.get())) return;
  auto tabs = prefs->tabViewController();
  if (!tabs || tabs->selectedTabViewItemIndex() != kFocusTabIndex) return;
  started ? tab->focusModeStarted() : tab->focusModeFinished();
}

void focusPreferencesVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 640, 384));
  root->setIdentifier("focusPreferencesVc");

  // Left: the list of types and its buttons.
  lblTitleFocusType = makeLabel("lblTitleFocusType", ui::Rect(20, 350, kTypeListWidth - 104, 20));
  root->addSubview(lblTitleFocusType);
  // Two lines a row: the built-in type's name is long.
  root->addSubview(preferenceList("tblViewFocusType", ui::Rect(20, 56, kTypeListWidth, 284), this,
                                  tblViewFocusType, kTypeRowHeight));
  btnAddFocusType = iconButton("btnAddFocusType", "+", ui::Rect(20, 18, 50, 30));
  btnRemoveFocusType = iconButton("btnRemoveFocusType", "\u2212", ui::Rect(74, 18, 50, 30));
  btnDuplicateFocusType =
      iconButton("btnDuplicateFocusType", "Duplicate", ui::Rect(20 + kTypeListWidth - 100, 346, 100, 30));
  bindAction(*btnAddFocusType, this, &focusPreferencesVc::btnAddFocusTypeClicked);
  bindAction(*btnRemoveFocusType, this, &focusPreferencesVc::btnRemoveFocusTypeClicked);
  bindAction(*btnDuplicateFocusType, this, &focusPreferencesVc::btnDuplicateFocusTypeClicked);
  root->addSubview(btnAddFocusType);
  root->addSubview(btnRemoveFocusType);
  root->addSubview(btnDuplicateFocusType);

  // Right: the selected type.
  const double right = 216;
  lblSelectedFocusType = makeLabel("lblSelectedFocusType", ui::Rect(right, 350, kPanelWidth - 50, 20));
  root->addSubview(lblSelectedFocusType);
  toggleButton = CToggleButton::make();
  toggleButton->setIdentifier("toggleButton");
  toggleButton->setFrame(
      ui::Rect(right + kPanelWidth - CToggleButton::trackWidth, 352, CToggleButton::trackWidth, 16));
  root->addSubview(toggleButton);
  horizontalLineSeprator = std::make_shared<ui::Box>(ui::Rect(right, 340, kPanelWidth, 1));
  horizontalLineSeprator->setIdentifier("horizontalLineSeprator");
  horizontalLineSeprator->boxType = ui::BoxType::separator;
  root->addSubview(horizontalLineSeprator);

  // One lambda builds both boxes and fills the members handed to it by reference. Rows are placed
  // down from the box's height: at 148 the radio buttons sit at y 119 and 97 and the list is 50
  // high, from 42 to 92, above the + and minus buttons. A height much smaller would leave no room
  // for the list.
  auto panel = [&](std::shared_ptr<ui::Box>& box, const char* identifier, double y, double height,
                   std::shared_ptr<ui::Button>& all, const char* allId, std::shared_ptr<ui::Button>& selected,
                   const char* selectedId, const char* tableId, std::shared_ptr<preferenceTable>& table,
                   std::shared_ptr<ui::Button>& add, const char* addId, std::shared_ptr<ui::Button>& remove,
                   const char* removeId) {
    box = std::make_shared<ui::Box>(ui::Rect(right, y, kPanelWidth, height));
    box->setIdentifier(identifier);
    box->boxType = ui::BoxType::primary;
    all = ui::Button::make("", ui::ButtonKind::radio);
    all->setIdentifier(allId);
    // A line of the body font and the round box: 22 high.
    all->setFrame(ui::Rect(8, height - 29, kPanelWidth - 16, 22));
    selected = ui::Button::make("", ui::ButtonKind::radio);
    selected->setIdentifier(selectedId);
    selected->setFrame(ui::Rect(8, height - 51, kPanelWidth - 16, 22));
    box->addSubview(all);
    box->addSubview(selected);
    box->addSubview(preferenceList(
        tableId, ui::Rect(10, 42, kListWidth + ui::ScrollView::kScrollerWidth, height - 98), this, table));
    add = iconButton(addId, "+", ui::Rect(10, 6, 50, 30));
    remove = iconButton(removeId, "\u2212", ui::Rect(64, 6, 50, 30));
    box->addSubview(add);
    box->addSubview(remove);
    root->addSubview(box);
  };
  panel(boxAllowedApps, "boxAllowedApps", 186, 148, radioBtnAllowAllApps, "radioBtnAllowAllApps",
        radioBtnAllowSelectedApps, "radioBtnAllowSelectedApps", "tblViewAllowedApps", tblViewAllowedApps,
        btnAddApp, "btnAddApp", btnRemoveApp, "btnRemoveApp");
  panel(boxAllowedWebUrls, "boxAllowedWebUrls", 22, 156, radioBtnAllowAllUrls, "radioBtnAllowAllUrls",
        radioBtnAllowSelectedUrls, "radioBtnAllowSelectedUrls", "tblViewAllowedUrls", tblViewAllowedUrls,
        btnAddUrl, "btnAddUrl", btnRemoveUrl, "btnRemoveUrl");
  bindAction(*radioBtnAllowAllApps, this, &focusPreferencesVc::radioBtnAllowAllAppsClicked);
  bindAction(*radioBtnAllowSelectedApps, this, &focusPreferencesVc::radioBtnAllowSelectedAppsClicked);
  bindAction(*radioBtnAllowAllUrls, this, &focusPreferencesVc::radioBtnAllowAllUrlsClicked);
  bindAction(*radioBtnAllowSelectedUrls, this, &focusPreferencesVc::radioBtnAllowSelectedUrlsClicked);
  bindAction(*btnAddApp, this, &focusPreferencesVc::btnAddAppClicked);
  bindAction(*btnRemoveApp, this, &focusPreferencesVc::btnRemoveAppClicked);
  bindAction(*btnAddUrl, this, &focusPreferencesVc::btnAddUrlClicked);
  bindAction(*btnRemoveUrl, this, &focusPreferencesVc::btnRemoveUrlClicked);

  // This covers the same area as the two boxes together, y 22 to 334 (22 to 178 and 186 to 334),
  // and takes their place while there are no types. checkState shows one or the other.
  boxEmptyFocusType = std::make_shared<ui::Box>(ui::Rect(right, 22, kPanelWidth, 312));
  boxEmptyFocusType->setIdentifier("boxEmptyFocusType");
  boxEmptyFocusType->boxType = ui::BoxType::primary;
  lblNoFocusAdded = makeCentredLabel("lblNoFocusAdded", ui::Rect(20, 140, kPanelWidth - 40, 30));
  boxEmptyFocusType->addSubview(lblNoFocusAdded);
  boxEmptyFocusType->setHidden(true);
  root->addSubview(boxEmptyFocusType);
  setView(std::move(root));
}

void focusPreferencesVc::viewDidLoad() {
  // Published so that code outside the class, such as focusTabFollowsRunningState and the web-site
  // sheet, can find this tab.
  focusPreferencesVcObj = shared_from_this();
  lblTitleFocusType->setStringValue(text("titleFocusType", "Focus Type:"));
  radioBtnAllowAllApps->setTitle(text("titleAllowedAllApps", "Allow all apps"));
  radioBtnAllowSelectedApps->setTitle(text("titleAllowedSelectedApps", "Allow selected apps"));
  radioBtnAllowAllUrls->setTitle(text("titleAllowedAllUrls", "Allow all urls"));
  radioBtnAllowSelectedUrls->setTitle(
      text("titleAllowedSelectedUrls", "Allow selected urls (Firefox, Chromium and Chrome)"));
  const std::string add = text("toolTipAdd", "Add");
  const std::string remove = text("toolTipRemove", "Remove");
  btnDuplicateFocusType->setToolTip(text("toolTipDuplicate", "Duplicate"));
  btnAddFocusType->setToolTip(add);
  btnRemoveFocusType->setToolTip(remove);
  btnAddApp->setToolTip(add);
  btnRemoveApp->setToolTip(remove);
  btnAddUrl->setToolTip(add);
  btnRemoveUrl->setToolTip(remove);
  lblNoFocusAdded->setStringValue(text("noFocusAddedText", "Please add a Focus Type in left panel."));

  // The switch reports through the notification centre and not through bindAction like the
  // buttons, so btnToggleClicked takes the new position from the notification's userInfo.
  os::Host::current().defaultCenter().addObserver(CToggleButton::toggleNotification, nullptr,
                                                  weakly(this, &focusPreferencesVc::btnToggleClicked));
  tblViewFocusType->doubleAction = weakly(this, &focusPreferencesVc::tableRowFocusTypeDoubleClicked);
  tblViewAllowedUrls->doubleAction = weakly(this, &focusPreferencesVc::tableRowAllowedUrlsDoubleClicked);
  contextMenu_ = std::make_shared<ui::Menu>();
  // As the delegate, this object fills the menu in menuWillOpen, so the menu starts out empty.
  contextMenu_->setDelegate(this);
  tblViewFocusType->setMenu(contextMenu_);
}

void focusPreferencesVc::viewWillAppear() { reloadData(); }

// Null when no row is selected or the row lies past the end. The pointer leads into arrFocusType,
// so do not keep it across an insertion, a removal or the wait for a dialog's answer.
focusTypeEntry* focusPreferencesVc::selectedType() {
  const int row = tblViewFocusType ? tblViewFocusType->selectedRow() : -1;
  if (row < 0 || static_cast<size_t>(row) >= arrFocusType.size()) return nullptr;
  return &arrFocusType[static_cast<size_t>(row)];
}

bool focusPreferencesVc::isFocusNameAvailable(const std::string& newName) const {
  // The app:: is needed because the member of the same name hides the free function here.
  return app::isFocusNameAvailable(arrFocusType, newName);
}

// ---- the list of types

void focusPreferencesVc::selectType(int row) {
  // Read before selecting, to tell whether the row number changes. If it stays the same, no
  // selection change is counted on and the right side is redrawn directly. After deleting row 1 of
  // three, row 1 is still selected but holds the former row 2.
  const bool unchanged = tblViewFocusType->selectedRow() == row;
  selectAndShowRow(*tblViewFocusType, row);
  if (unchanged) showSelectedType();
}

void focusPreferencesVc::reloadData() {
  tblViewFocusType->reloadData();
  checkState();
  // With no types checkState has hidden the right side, so there is nothing to fill.
  if (arrFocusType.empty()) return;
  // An existing selection is kept; otherwise the first type is chosen, and the lookup on the next
  // line depends on that having happened.
  if (tblViewFocusType->selectedRow() < 0) tblViewFocusType->selectRowIndexes({0});
  const focusTypeEntry* type = selectedType();
  lblSelectedFocusType->setStringValue(type ? type->name.value_or("") : std::string());
  setSwitch(type && type->on());
  tblViewAllowedApps->reload();
  tblViewAllowedUrls->reload();
}

// Needed after each insertion or removal, since the step from no types to one, or back, swaps the
// whole right side for the hint and sets the remove button.
void focusPreferencesVc::checkState() {
  const bool empty = arrFocusType.empty();
  for (ui::View* v : std::initializer_list<ui::View*>{
           toggleButton.get(), lblSelectedFocusType.get(), radioBtnAllowAllApps.get(),
           radioBtnAllowSelectedApps.get(), radioBtnAllowAllUrls.get(), radioBtnAllowSelectedUrls.get(),
           boxAllowedApps.get(), boxAllowedWebUrls.get(), horizontalLineSeprator.get()})
    v->setHidden(empty);
  boxEmptyFocusType->setHidden(!empty);
  btnRemoveFocusType->setEnabled(!empty);
}

void focusPreferencesVc::setSwitch(bool on) {
  if (toggleButton->isOn() != on) toggleButton->setIsOn(on);
}

// The remove buttons go off and both lists are reloaded before the choices are shown, because
// showAllowedChoice returns early for a type without a stored choice, and its lists must still
// replace those of the type shown before.
void focusPreferencesVc::showSelectedType() {
  btnRemoveApp->setEnabled(false);
  btnRemoveUrl->setEnabled(false);
  tblViewAllowedApps->reload();
  tblViewAllowedUrls->reload();
  showAllowedChoice(&focusTypeEntry::isAllowedAllApps, *radioBtnAllowAllApps, *radioBtnAllowSelectedApps,
                    *tblViewAllowedApps, *btnAddApp, *btnRemoveApp);
  showAllowedChoice(&focusTypeEntry::isAllowedAllUrls, *radioBtnAllowAllUrls, *radioBtnAllowSelectedUrls,
                    *tblViewAllowedUrls, *btnAddUrl, *btnRemoveUrl);
  const focusTypeEntry* type = selectedType();
  lblSelectedFocusType->setStringValue(type ? type->name.value_or("") : std::string());
  setSwitch(type && type->on());
}

// The member pointer lets one body serve applications and web sites. A stored false sets "all" off
// and "selected" on and enables the table and the add button; remove is not enabled here, as that
// waits for a selected row. A stored true turns all three controls off.
void focusPreferencesVc::showAllowedChoice(std::optional<bool> focusTypeEntry::*allowsAll, ui::Button& all,
                                           ui::Button& selected, preferenceTable& table, ui::Button& add,
                                           ui::Button& remove) {
  const focusTypeEntry* type = selectedType();
  if (!type) return;
  const std::optional<bool> allowAll = type->*allowsAll;
  if (!allowAll) return;
  setOn(all, *allowAll);
  setOn(selected, !*allowAll);
  table.setEnabled(!*allowAll);
  add.setEnabled(!*allowAll);
  if (*allowAll) remove.setEnabled(false);
  // The reload follows setEnabled because viewFor greys the entries according to the table's
  // enabled state.
  table.reload();
}

void focusPreferencesVc::btnAddFocusTypeClicked() {
  auto sheet = addFocusTypeVcObj();
  if (!sheet) return;
  // Set before presenting, since the shared sheet may still be in edit mode from an earlier
  // double-click.
  sheet->isAdding = true;
  presentAsSheet(sheet);
}

void focusPreferencesVc::tableRowFocusTypeDoubleClicked() {
  const focusTypeEntry* type = selectedType();
  // The built-in types keep their names and colours.
  if (!type || type->builtInDefault() || type->builtInMeetings()) return;
  auto sheet = addFocusTypeVcObj();
  if (!sheet) return;
  sheet->isAdding = false;
  presentAsSheet(sheet);
}

void focusPreferencesVc::btnDuplicateFocusTypeClicked() {
  makeDuplicateFocus(tblViewFocusType->selectedRow());
}

// The menu acts on the clicked row, which need not be the selected one that the Duplicate button
// uses.
void focusPreferencesVc::tableViewDuplicateItemClicked() {
  makeDuplicateFocus(tblViewFocusType->clickedRow());
}

void focusPreferencesVc::makeDuplicateFocus(int row) {
  if (row < 0 || static_cast<size_t>(row) >= arrFocusType.size()) return;
  // A reference into the vector that the insertion below may leave dangling, so the copy and its
  // position are both worked out first.
  const focusTypeEntry& original = arrFocusType[static_cast<size_t>(row)];
  focusTypeEntry copy = duplicateFocusType(arrFocusType, original);
  const size_t at = duplicateIndex(static_cast<size_t>(row), original);
  arrFocusType.insert(arrFocusType.begin() + static_cast<std::ptrdiff_t>(at), std::move(copy));
  tblViewFocusType->reloadData();
  // The table is reloaded before this so that the new row exists when it is selected. selectType
  // also covers the case where the copy takes the row number already selected.
  selectType(static_cast<int>(at));
  checkState();
  focusTypesChanged();
}

void focusPreferencesVc::menuWillOpen(ui::Menu& menu) {
  // Without emptying it first, the menu would gain one more Duplicate item at each opening. With
  // no clicked row it then stays empty.
  menu.removeAllItems();
  if (tblViewFocusType->clickedRow() == -1) return;
  menu.addItem(
      text("duplicateText", "Duplicate"),
      [call = weakly(this, &focusPreferencesVc::tableViewDuplicateItemClicked)](ui::MenuItem&) { call(); });
}

// Call this only with a reason other than allowed: whatever is not builtIn is reported as a
// running focus mode.
void focusPreferencesVc::showRemovalRefused(FocusTypeRemoval why, ui::Window& window) {
  auto alert = std::make_shared<ui::Alert>();
  if (why == FocusTypeRemoval::builtIn) {
    alert->messageText = text("focusCanNotDeleteTitle", "Can not delete.");
    alert->informativeText = text("focusCanNotDeleteSubTitle", "The Default focus type cannot be deleted.");
  } else {
    alert->messageText =
        text("focusModeOnText", "Focus mode is on. Please abort the focus mode to delete it.");
  }
  alert->addButton(buttonOkText);
  alert->beginSheetModal(window, [](int) {});
}

void focusPreferencesVc::btnRemoveFocusTypeClicked() {
  const focusTypeEntry* type = selectedType();
  ui::Window* window = preferencesWindow();
  if (!type || !window) return;
  // This first check spares the user a question whose answer could not be carried out.
  if (const FocusTypeRemoval why = removalRefusal(*type); why != FocusTypeRemoval::allowed) {
    showRemovalRefused(why, *window);
    return;
  }
  // The name is copied because type points into arrFocusType, which may change before the answer
  // arrives.
  const std::optional<std::string> asked = type->name;
  auto alert = std::make_shared<ui::Alert>();
  alert->messageText =
      text("deleteFocusTypeMessageText", "Are you sure you want to delete the selected Focus type?");
  alert->alertStyle = ui::AlertStyle::informational;
  alert->addButton(text("yesText", "Yes"));
  alert->addButton(text("noText", "No"));
  // The weak pointer keeps the open question from holding the controller alive; if it has gone,
  // the answer is ignored.
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  alert->beginSheetModal(*window, [weak, row = tblViewFocusType->selectedRow(), name = asked](int response) {
    auto self = std::static_pointer_cast<focusPreferencesVc>(weak.lock());
    if (!self || response != ui::ModalResponse::firstButtonReturn) return;
    // The list may have changed while the question stood: the type asked about, by its name.
    std::optional<size_t> at;
    // The search ends at the first match. A type asked about at row 2 that now stands at row 3 is
    // found there by its name. A type without a name can only be matched by its row, and only if
    // that row still has no name.
    for (size_t i = 0; i < arrFocusType.size() && !at; ++i) {
      const std::optional<std::string>& now = arrFocusType[i].name;
      if (name ? now == name : !now && static_cast<int>(i) == row) at = i;
    }
    if (!at) return;
    // Checked again because the type may have been started while the question was open.
    if (const FocusTypeRemoval why = removalRefusal(arrFocusType[*at]); why != FocusTypeRemoval::allowed) {
      if (ui::Window* shown = preferencesWindow()) self->showRemovalRefused(why, *shown);
      return;
    }
    arrFocusType.erase(arrFocusType.begin() + static_cast<std::ptrdiff_t>(*at));
    // The table must drop the row before checkState and selectedType are used, as the selected row
    // is read from the table. If the last row was the one removed, selectedType can be null and
    // the right side is not redrawn through selectType.
    self->tblViewFocusType->reloadData();
    self->checkState();
    // The row now holds the next type: the right side follows it.
    if (self->selectedType()) self->selectType(self->tblViewFocusType->selectedRow());
    focusTypesChanged();
  });
}

// ---- running state and the switch

void focusPreferencesVc::focusModeStarted() {
  const int selected = tblViewFocusType->selectedRow();
  for (size_t i = 0; i < arrFocusType.size(); ++i) {
    // The switch belongs to the selected type, so it moves only if that type is the running one:
    // with type 1 running and row 0 selected, it stays as it is.
    if (arrFocusType[i].on() && static_cast<int>(i) == selected) {
      setSwitch(true);
      return;
    }
  }
}

void focusPreferencesVc::focusModeFinished() {
  const int selected = tblViewFocusType->selectedRow();
  for (size_t i = 0; i < arrFocusType.size(); ++i) {
    // The type's isOn must already be cleared when this runs, otherwise the switch keeps its
    // position.
    if (arrFocusType[i].isOn == false && static_cast<int>(i) == selected) {
      setSwitch(false);
      return;
    }
  }
}

// Treats the switch's new position as a request. Each accepted notification ends with the switch
// set back, to on when an end was asked for and to off when a start was, until the running state
// really changes. A notification without a boolean isOn and an integer index is dropped; the index
// is only printed, and the type to start comes from the selected row.
void focusPreferencesVc::btnToggleClicked(const os::Notification& notification) {
  const os::Value::Dict* info = notification.userInfo.asDict();
  if (!info) return;
  auto isOnFound = info->find("isOn");
  auto indexFound = info->find("index");
  if (isOnFound == info->end() || indexFound == info->end()) return;
  std::optional<bool> isOn = isOnFound->second.asBool();
  std::optional<int64_t> index = indexFound->second.asInt();
  if (!isOn || !index) return;
  print(std::to_string(*index));
  print(*isOn ? "true" : "false");
  if (!*isOn) {
    // The focus mode is still running at this point, so the switch shows on again while the abort
    // view is up. If the discouraging view is already visible, no second view is opened over it.
    setSwitch(true);
    if (!isDiscourageDefaultFocusVcVisible) showAbortingFocusModeVc();
    return;
  }
  if (isDiscourageDefaultFocusVcVisible) {
    setSwitch(false);
    return;
  }
  // A start is refused while a type is running, and the switch goes back to off after the alert.
  if (runningFocusTypeIndex()) {
    auto alert = std::make_shared<ui::Alert>();
    alert->messageText =
        interfaceText("focusInfo", "focusAlreadyRunningText").value_or(customBox::focusAlreadyRunningText);
    alert->addButton(buttonOkText);
    alert->runModal();
    setSwitch(false);
    return;
  }
  // Off until focusModeStarted turns it on, so giving up in the start window needs no further
  // correction here.
  setSwitch(false);
  const focusTypeEntry* type = selectedType();
  if (!type) return;
  showStartingFocusMode(tblViewFocusType->selectedRow(), type->name.value_or(""));
}

// ---- allowed applications and web sites

void focusPreferencesVc::radioBtnAllowAllAppsClicked() { chooseAllowAll(true, true); }
void focusPreferencesVc::radioBtnAllowSelectedAppsClicked() { chooseAllowAll(false, true); }
void focusPreferencesVc::radioBtnAllowAllUrlsClicked() { chooseAllowAll(true, false); }
void focusPreferencesVc::radioBtnAllowSelectedUrlsClicked() { chooseAllowAll(false, false); }

// Only the flag of the type changes. Its list is kept, so going from selected entries to all and
// back shows the same entries again. The controls are set even when no type is selected, but then
// nothing is saved.
void focusPreferencesVc::chooseAllowAll(bool allowAll, bool apps) {
  ui::Button& all = apps ? *radioBtnAllowAllApps : *radioBtnAllowAllUrls;
  ui::Button& selected = apps ? *radioBtnAllowSelectedApps : *radioBtnAllowSelectedUrls;
  preferenceTable& table = apps ? *tblViewAllowedApps : *tblViewAllowedUrls;
  ui::Button& add = apps ? *btnAddApp : *btnAddUrl;
  ui::Button& remove = apps ? *btnRemoveApp : *btnRemoveUrl;
  setOn(all, allowAll);
  setOn(selected, !allowAll);
  table.setEnabled(!allowAll);
  add.setEnabled(!allowAll);
  if (allowAll) remove.setEnabled(false);
  table.reload();
  focusTypeEntry* type = selectedType();
  if (!type) return;
  (apps ? type->isAllowedAllApps : type->isAllowedAllUrls) = allowAll;
  saveFocusTypes();
  // A type that is not on has no part in the running block, so saving is enough for it.
  if (type->on()) fillRunning(apps);
}

void focusPreferencesVc::btnAddAppClicked() {
  ui::Window* window = preferencesWindow();
  if (!window) return;
  const os::Folders& folders = os::Host::current().folders();
  auto panel = ui::OpenPanel::make();
  panel->canChooseFiles = true;
  panel->canChooseDirectories = false;
  panel->allowsMultipleSelection = true;
  panel->treatsFilePackagesAsDirectories = false;
  panel->allowedFileTypes = {"desktop"};
  // The system's folder is preferred, the user's taken when the host names none. The shortcuts are
  // offered only if the two differ: with an empty system folder both are the same and the panel
  // gets none.
  panel->directory = folders.systemApplications.empty() ? folders.applications : folders.systemApplications;
  if (folders.applications != panel->directory)
    panel->shortcutFolders = {panel->directory, folders.applications};
  panel->prompt = text("buttonSelectAppText", "Select");
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  // The handler holds the panel because the chosen paths are read after this method has returned.
  panel->beginSheetModal(*window, [weak, panel](int response) {
    auto self = std::static_pointer_cast<focusPreferencesVc>(weak.lock());
    if (!self || response != ui::ModalResponse::ok) return;
    self->addChosenApplications(panel->paths());
  });
}

void focusPreferencesVc::addChosenApplications(const std::vector<std::string>& paths) {
  // The type is looked up when the panel has closed, so no pointer into arrFocusType is held while
  // it is open; the choice goes to the type selected at that moment.
  focusTypeEntry* type = selectedType();
  if (!type) return;
  std::vector<std::string> list = type->appsArray.value_or(std::vector<std::string>{});
  const bool duplicate = addApplications(list, paths);
  type->appsArray = list;
  tblViewAllowedApps->reload();
  // The last row is selected even if every chosen application was left out, so with three entries
  // and nothing added row 2 is shown.
  if (!list.empty()) selectAndShowRow(*tblViewAllowedApps, static_cast<int>(list.size()) - 1);
  // The reload has turned the button off through numberOfRows, so it is set again from the actual
  // selection.
  btnRemoveApp->setEnabled(tblViewAllowedApps->selectedRow() >= 0);
  saveFocusTypes();
  fillRunning(true);
  // The alert comes last, when the applications that were new are already listed and saved.
  if (duplicate) showAlertAppAlreadyAdded();
}

void focusPreferencesVc::showAlertAppAlreadyAdded() {
  ui::Window* window = preferencesWindow();
  if (!window) return;
  auto alert = std::make_shared<ui::Alert>();
  alert->messageText =
      text("appAlreadyExistsText", "Some of the apps selected are already present in the list.");
  alert->alertStyle = ui::AlertStyle::informational;
  alert->addButton(buttonOkText);
  alert->beginSheetModal(*window, [](int) {});
}

void focusPreferencesVc::btnRemoveAppClicked() { removeAllowedEntry(true); }
void focusPreferencesVc::btnRemoveUrlClicked() { removeAllowedEntry(false); }

void focusPreferencesVc::removeAllowedEntry(bool apps) {
  focusTypeEntry* type = selectedType();
  preferenceTable& table = apps ? *tblViewAllowedApps : *tblViewAllowedUrls;
  // Read before the reload, which clears the selection. For the same reason, a further removal
  // needs a newly selected row.
  const int row = table.selectedRow();
  if (!type || row < 0) return;
  // A list of another kind reads as empty and stays as it is.
  std::optional<std::vector<std::string>>& list = apps ? type->appsArray : type->urlsArray;
  if (list && static_cast<size_t>(row) < list->size()) list->erase(list->begin() + row);
  table.reload();
  saveFocusTypes();
  if (type->on()) fillRunning(apps);
}

void focusPreferencesVc::btnAddUrlClicked() { presentWebUrlSheet(*this, true, true); }

void focusPreferencesVc::tableRowAllowedUrlsDoubleClicked() {
  // The sheet would take row 0 for want of a selection, so an empty spot in the table must not
  // open it.
  if (tblViewAllowedUrls->selectedRow() < 0) return;
  presentWebUrlSheet(*this, true, false);
}

// ---- tables

int focusPreferencesVc::numberOfRows(ui::TableView& tableView) {
  if (&tableView == tblViewFocusType.get()) return static_cast<int>(arrFocusType.size());
  // Any table that is neither the type list nor the application list is taken as the web-site
  // list, here and in viewFor.
  const bool apps = &tableView == tblViewAllowedApps.get();
  const focusTypeEntry* type = selectedType();
  if (!type) return 0;
  // A reload clears the list's selection, so its remove button goes off.
  (apps ? btnRemoveApp : btnRemoveUrl)->setEnabled(false);
  return static_cast<int>(allowedEntries(*type, apps).size());
}

std::shared_ptr<ui::View> focusPreferencesVc::viewFor(ui::TableView& tableView, int row) {
  auto cell =
      std::dynamic_pointer_cast<tblCellFocusPreferences>(tableView.makeView(kPreferenceCellIdentifier));
  if (!cell) return std::make_shared<ui::TableCellView>();
  if (&tableView == tblViewFocusType.get()) {
    cell->imgView->setHidden(true);
    // A negative row becomes a huge size_t and fails the same test, so it gives an empty title.
    const focusTypeEntry* type =
        static_cast<size_t>(row) < arrFocusType.size() ? &arrFocusType[static_cast<size_t>(row)] : nullptr;
    cell->lblTitle->setStringValue(type ? type->name.value_or("") : std::string());
    // Without a colour text the swatch keeps its fill.
    if (type && type->color) cell->boxColor->setFillColor(colorFromHexText(*type->color));
    return cell;
  }
  const bool apps = &tableView == tblViewAllowedApps.get();
  cell->boxColor->setHidden(true);
  const focusTypeEntry* type = selectedType();
  const std::vector<std::string> list = type ? allowedEntries(*type, apps) : std::vector<std::string>();
  // The row may no longer fit the list if the type or its entries changed since the count; such a
  // cell is shown without an entry.
  if (row < 0 || static_cast<size_t>(row) >= list.size()) {
    cell->showWebSite(std::nullopt);
    return cell;
  }
  const std::string& entry = list[static_cast<size_t>(row)];
  if (apps) {
    cell->lblTitle->setStringValue(
        entryDisplayName(entry, os::Host::current().workspace().installedApplications()));
    cell->imgView->setImage(applicationIcon(entry));
  } else {
    cell->showWebSite(entry);
  }
  // The cast relies on both allowed lists being preferenceTable objects, as loadView makes them;
  // the type list has returned above. A plain TableView served by this class would make it
  // invalid.
  if (!static_cast<preferenceTable&>(tableView).isEnabled())
    cell->lblTitle->textColor = ui::Color::secondaryLabel();
  return cell;
}

void focusPreferencesVc::selectionDidChange(ui::TableView& tableView) {
  print("tableViewSelectionDidChange");
  if (&tableView == tblViewFocusType.get()) {
    // This is the path by which choosing another type refreshes everything at the right, so code
    // that changes the selected row need not redraw it.
    showSelectedType();
  } else if (&tableView == tblViewAllowedApps.get()) {
    btnRemoveApp->setEnabled(tableView.selectedRow() >= 0);
  } else if (&tableView == tblViewAllowedUrls.get()) {
    btnRemoveUrl->setEnabled(tableView.selectedRow() >= 0);
  }
}

}  // namespace app
