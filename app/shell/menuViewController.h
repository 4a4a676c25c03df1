#pragma once
// The status-bar menu (scene "menuViewController"); its root view is named "menuViewController".
// It is the one view of the menu the application object builds at every click on the status item.
//
// Promises (main queue only):
//  - The texts come once, when the view loads, from the interface texts' "menuInfo" section,
//    each falling back to its built-in English text.
//  - reloadData(), before every opening: Reactivate shows only while the program is disabled,
//    Start Pomodoro Mode only while no focus block runs, the focus state label only while one
//    runs, the check mark only while office mode is on; one 32-point row per focus type. The
//    rows stack top to bottom with the hidden ones taking no room, and the view's height follows.
//  - Each row is covered by a borderless button (its row name with "box" turned into "btn", for
//    example "btnQuit"); a click closes the menu and runs the row's action. A focus row's button
//    ("btnFocusRow<index>") hands its click to the row's box, which starts or aborts that type.
//  - btnQuitClicked: logs "menu item Quit clicked by user"; while the quit window is visible it
//    only logs "Quit window already visible". Otherwise it logs "Showing quit window", shows the
//    quit count-down in the quit window, resets it, takes the window's close button away, raises
//    it to the pop-up-menu level and brings the application to the front.
#include <cstdint>
#include <memory>
#include <string>

#include "app/controls/customBox.h"
#include "platform/ui/box.h"
#include "platform/ui/control.h"
#include "platform/ui/controller.h"
#include "platform/ui/image_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

namespace app {

// One focus-type row of the menu (cell identifier "tblCellFocus").
class tblCellFocus : public ui::TableCellView {
 public:
  using ui::TableCellView::TableCellView;
  static constexpr const char* cellIdentifier = "tblCellFocus";
  static std::shared_ptr<tblCellFocus> make(double width);

  std::weak_ptr<ui::Box> horizaontalLine;
  std::weak_ptr<ui::TextField> lblUntil, lblHour, lblFor;
  std::weak_ptr<ui::ImageView> imgViewAppIcon;
  std::weak_ptr<ui::Box> boxColor;
  std::weak_ptr<ui::TextField> textFieldCustomHour;
  std::weak_ptr<ui::TextField> lblTitle;
  std::weak_ptr<ui::ImageView> imgViewCheckMarkSecond, imgViewCheckMarkFirst;
  std::weak_ptr<customBox> boxtitle, boxChildFirst, boxChildSecond;
  // Covers the row so that a click reaches the box under it.
  std::weak_ptr<ui::Control> clickArea;
  int64_t currentRow = 0;
};

class menuViewController : public ui::ViewController, public ui::TableViewDataSource {
 public:
  static constexpr double kWidth = 320;
  static constexpr double kRowHeight = 32;
  static constexpr double kFocusRowHeight = 32;
  static constexpr double kFocusSectionBase = 34;
  static constexpr double kFocusStateHeight = 19;

  std::weak_ptr<ui::Box> boxCheckMark;
  std::weak_ptr<ui::TextField> lblTitleReactivate, lblTitlePreferences, lblTitleExportStatistics,
      lblTitleFocus, lblTitleStartPomodoroMode, lblTitleQuit, lblTitleCheckForUpdates,
      lblTitleEnableOfficeMode;
  std::weak_ptr<ui::Box> bottomLine;
  std::weak_ptr<ui::TextField> lblOn;
  std::weak_ptr<ui::Box> boxFocusMode;
  std::shared_ptr<ui::Constraint> focusModeBoxHeight;
  std::weak_ptr<customBox> boxStartPomodoroMode, boxCheckForUpdates, boxQuit, boxExportStatistics,
      boxPreferences, boxReactivate;
  std::weak_ptr<ui::TableView> tblViewFocusMode;
  std::weak_ptr<customBox> boxEnableOfficeMode;
  std::string onText = "On";
  std::string untilTimeText = "On Until <TIME>";

  void loadView() override;
  void viewDidLoad() override;

  // Refreshes every row from the shared state; called before each opening.
  void reloadData();
  // The focus section's height: a 32-point row per focus type, its heading, and the state label
  // while a block runs.
  void resetViewHeight();

  void btnReactivateClicked(void* sender = nullptr);
  void btnPreferencesClicked(void* sender = nullptr);
  void btnExportStatisticsClicked(void* sender = nullptr);
  void btnStartPomodoroModeClicked(void* sender = nullptr);
  void btnCheckForUpdatesClicked(void* sender = nullptr);
  void btnQuitClicked(void* sender = nullptr);

  // --- office mode (office_mode.cpp): breaks offer only office-friendly activities while it is
  // on. Main queue; the alerts are application-modal.
  // The office-mode row's action: off at once, or on through the confirmation (first offering to
  // add an office-friendly activity when there is none).
  void btnEnableOfficeModeClicked(void* sender);
  // Confirms, then switches office mode on.
  void enableOfficeMode();
  // Appends "Stand up and stretch" (20 s, office-friendly) to the stored settings' break activities
  // and to arrAllbreakActivities; false when the settings had no list of break activities to take it.
  bool addOfficeFriendlyActivityInSettings();

  // --- the focus-type table
  // Shows or hides the focus state label, then the number of focus types.
  int numberOfRows(ui::TableView& tableView) override;
  std::shared_ptr<ui::View> viewFor(ui::TableView& tableView, int row) override;
  double heightOfRow(ui::TableView& tableView, int row) override;

 private:
  // Stacks the visible rows top to bottom and sizes the view to them.
  void layOutRows();
};

}  // namespace app
