#pragma once
// The day's focus summary (scene "focusSummaryVc"; its root view is named "focusSummaryVc"), the
// night's first screen.
//
// Promises:
//  - Every appearance reads the statistics file afresh (focus_summary.h), counted from the latest
//    start instant at or before now, and folds the screen: title, reveal button and Continue
//    show; the total line, both headings and both tables are hidden until the reveal.
//  - Continue leaves the summary (currentState _NOTHING_) and hands on to the shell's shut-off
//    sequence, which goes on with the evening routine or the shut-off screen.
//  - Texts: the built-in English ones, each replaced by a string under focusInfo.focusSummaryInfo.
// Main queue only.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/Button.h"
#include "app/controls/underLineButton.h"
#include "app/focus/focus_summary.h"
#include "app/routine/hand_overs.h"
#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/table_view.h"
#include "platform/ui/text_field.h"

namespace app {

// A table's cell view identifier.
inline constexpr const char* kSummaryCellIdentifier = "cell_list";

class focusSummaryVc : public ui::ViewController, public ui::TableViewDataSource {
 public:
  ~focusSummaryVc() override;
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear() override;

  // Outlets.
  std::shared_ptr<ui::TextField> lblTotalFocusTime;
  std::shared_ptr<Button> btnContinue;
  std::shared_ptr<ui::View> scrollViewFocusSummary;
  std::shared_ptr<ui::View> scrollViewActivitySummary;
  std::shared_ptr<ui::TableView> tblViewActivitySummary;
  std::shared_ptr<ui::TableView> tblViewFocusSummary;
  std::shared_ptr<ui::TextField> lblTitle;
  std::shared_ptr<underLineButton> btnClickHere;
  std::shared_ptr<ui::TextField> lblActivitySummary;
  std::shared_ptr<ui::TextField> lblFocusSummary;

  std::string titleText = "You completed <COUNT> focus blocks today.";
  std::array<std::string, 5> focusTableColumnText{"Focus type", "Start Time", "Duration", "Work Achieved",
                                                  "Distractions encountered"};
  std::array<std::string, 6> activityTableColumnText{"Activity", "Total Quantity", "Average", "Max",
                                                     "Min",      "Total Duration"};
  std::string totalFocusTimeText = "Total focus time: <TIME>";
  std::vector<StatisticsRecord> arrFocusSummaryDic;
  std::vector<StatisticsRecord> arrActivitySummaryDic;

  void readCsv();
  void btnClickHereToSeeClicked(void* sender = nullptr);
  void btnContinueClicked(void* sender = nullptr);

  int numberOfRows(ui::TableView& tableView) override;
  std::shared_ptr<ui::View> viewFor(ui::TableView& tableView, int row) override;

 private:
  void setFolded(bool folded);
  void setColumnHeadings();
  // The heading labels above each table, one per column.
  std::vector<std::shared_ptr<ui::TextField>> focusHeadings_;
  std::vector<std::shared_ptr<ui::TextField>> activityHeadings_;
};

// The summary's side of the blocking window: the summary screen it shows at night
// (focusSummaryVcObj).
ScreenHandOver& summaryHandOver();

}  // namespace app
