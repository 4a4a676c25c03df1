#pragma once
// The Focus tab: the list of focus types with add, remove and duplicate, and for the selected type
// its name, the switch that opens the focus start or abort window, and the panels of allowed
// applications and web sites. It keeps no copy of arrFocusType; every change is stored at once.
//
// Promises (main queue):
//  - The selected type is the entry at the selected row of tblViewFocusType; with no row selected
//    nothing is shown on the right and nothing is written.
//  - Duplicate: the copy ("Work" gives "Work 1", or "Work 2" when "work 1" exists), without the
//    built-in markers and off, goes right after its original (before it for the default type),
//    is selected and stored. Remove: the default and the meetings type are refused ("Can not
//    delete."), the running type too; any other is removed after "Yes", the rules asked again
//    at the answer: a type that began running meanwhile is refused then, one that went or moved
//    is looked up by its name.
//  - The switch never changes a focus state: it opens the focus start window or the abort-focus
//    window and is put back; focusModeStarted / focusModeFinished follow the real state.
//  - Allowed applications are desktop entries chosen in a file dialog opened in the system's
//    applications folder (the user's beside it); one whose key is listed already is left out,
//    once per choice, with "Some of the apps selected are already present in the list.".
//  - A change to the running type's lists or flags reaches the running block at once.
//  - Prints "tableViewSelectionDidChange" on each selection change and the switch's index and
//    state on each "toggle".
#include <memory>
#include <string>
#include <vector>

#include "app/preferences/focus_type_rules.h"
#include "app/shared/state_list.h"
#include "platform/os/notifications.h"
#include "platform/ui/box.h"
#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/menu.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

namespace app {

class CToggleButton;

// A list that can be switched off: it takes no clicks and keeps no selection meanwhile. Its
// reload clears the selection, so its remove button (off after each reload) never stands off
// beside a selected row.
class preferenceTable : public ui::TableView {
 public:
  using ui::TableView::TableView;
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  void mouseDown(const ui::Event& e) override;
  void reload();

 private:
  bool enabled_ = true;
};

class focusPreferencesVc : public ui::ViewController,
                           public ui::TableViewDataSource,
                           public ui::MenuDelegate {
 public:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear() override;

  std::shared_ptr<ui::Box> horizontalLineSeprator;
  std::shared_ptr<ui::Button> radioBtnAllowAllApps, radioBtnAllowSelectedApps, radioBtnAllowAllUrls,
      radioBtnAllowSelectedUrls;
  std::shared_ptr<ui::TextField> lblTitleFocusType;
  std::shared_ptr<ui::Box> boxAllowedWebUrls, boxAllowedApps;
  std::shared_ptr<ui::TextField> lblNoFocusAdded;
  std::shared_ptr<ui::Box> boxEmptyFocusType;
  std::shared_ptr<CToggleButton> toggleButton;
  std::shared_ptr<ui::TextField> lblSelectedFocusType;
  std::shared_ptr<preferenceTable> tblViewAllowedApps;
  std::shared_ptr<ui::TableView> tblViewFocusType;
  std::shared_ptr<preferenceTable> tblViewAllowedUrls;
  std::shared_ptr<ui::Button> btnAddFocusType, btnRemoveFocusType;
  std::shared_ptr<ui::Button> btnAddApp, btnRemoveApp, btnAddUrl, btnRemoveUrl;
  std::shared_ptr<ui::Button> btnDuplicateFocusType;

  void tableViewDuplicateItemClicked();
  void makeDuplicateFocus(int row);
  void btnDuplicateFocusTypeClicked();
  void focusModeStarted();
  void focusModeFinished();
  void menuWillOpen(ui::Menu& menu) override;
  void reloadData();
  void radioBtnAllowAllAppsClicked();
  void radioBtnAllowSelectedAppsClicked();
  void radioBtnAllowAllUrlsClicked();
  void radioBtnAllowSelectedUrlsClicked();
  void tableRowFocusTypeDoubleClicked();
  void tableRowAllowedUrlsDoubleClicked();
  void btnToggleClicked(const os::Notification& notification);
  void btnAddFocusTypeClicked();
  void checkState();
  void btnRemoveFocusTypeClicked();
  void btnAddAppClicked();
  // Adds the chosen desktop entries to the selected type (the file dialog's answer).
  void addChosenApplications(const std::vector<std::string>& paths);
  void showAlertAppAlreadyAdded();
  void btnRemoveAppClicked();
  void btnAddUrlClicked();
  void btnRemoveUrlClicked();

  int numberOfRows(ui::TableView& tableView) override;
  std::shared_ptr<ui::View> viewFor(ui::TableView& tableView, int row) override;
  void selectionDidChange(ui::TableView& tableView) override;
  bool isFocusNameAvailable(const std::string& newName) const;
  // Selects the type's row alone and shows it, also when the row number was already selected
  // (an insertion before it moved another type there).
  void selectType(int row);

 private:
  // The selected entry of arrFocusType, nullptr when none.
  focusTypeEntry* selectedType();
  void showSelectedType();
  void showAllowedChoice(std::optional<bool> focusTypeEntry::*allowsAll, ui::Button& all,
                         ui::Button& selected, preferenceTable& table, ui::Button& add, ui::Button& remove);
  void chooseAllowAll(bool allowAll, bool apps);
  void removeAllowedEntry(bool apps);
  void setSwitch(bool on);
  // The sheet that says why the type stays (built in, or running).
  void showRemovalRefused(FocusTypeRemoval why, ui::Window& window);
  std::shared_ptr<ui::Menu> contextMenu_;
};

// Stores the whole arrFocusType, refills the Pomodoro window's list and closes the focus start
// window when it shows its start screen: what every change of the list of types ends with.
void focusTypesChanged();

// The focus life cycle's call after a block started or ended: the Focus tab's switch follows,
// only while the preferences window shows that tab.
void focusTabFollowsRunningState(bool started);

}  // namespace app
