/*
 * Builds the day's summary screen, fills its texts and feeds its two tables. loadView makes the
 * views and gives each table area its own layout callback, viewDidLoad takes over configured
 * texts, and viewWillAppear folds the screen and loads the records through readCsv. The reveal
 * click unfolds it and reloads the tables, which then draw on the two record arrays through
 * numberOfRows and viewFor. Headings and cells both get their widths from columnSpans, so they
 * stay lined up. Heading keys, heading texts, shares and the cell lists in viewFor must keep one
 * column order.
 */
#include "app/focus/focusSummaryVc.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "app/controls/bind_action.h"
#include "app/controls/screen_layout.h"
#include "app/controls/view_extensions.h"
#include "app/routine/routine_runner.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/formatting.h"
#include "app/shared/interface_texts.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "app/shared/text_utils.h"
#include "app/shared/time_of_day.h"
#include "platform/os/host.h"
#include "platform/ui/text_metrics.h"

namespace app {

namespace {

// The design, before the screen's column sizes it for the display.
constexpr double kWidth = 840;
constexpr double kTableWidth = 800;
constexpr double kHeadingHeight = 22;
constexpr double kFocusTableHeight = 96;
constexpr double kActivityTableHeight = 76;
// Rows a table shows on the screen; more fall below it.
constexpr int kFocusRowsShown = 5;
constexpr int kActivityRowsShown = 4;

const char* const kFocusColumnKeys[5] = {"focusTableColumnFirstText", "focusTableColumnSecondText",
                                         "focusTableColumnThirdText", "focusTableColumnFourthText",
                                         "focusTableColumnFifthText"};
const char* const kActivityColumnKeys[6] = {"activityTableColumnFirstText", "activityTableColumnSecondText",
                                            "activityTableColumnThirdText", "activityTableColumnFourthText",
                                            "activityTableColumnFifthText", "activityTableColumnSixthText"};

// Column widths as shares of the table: the time stamp and the typed texts need the room.
const std::vector<double> kFocusColumnShares = {0.14, 0.24, 0.11, 0.27, 0.24};
// Both share lists add up to 1. A new column has to take its share from the others, or the last
// one runs past the table's right edge.
const std::vector<double> kActivityColumnShares = {0.22, 0.16, 0.14, 0.12, 0.12, 0.24};

// The column count alone picks the list: five means the focus table, and any other count gets the
// activity shares.
const std::vector<double>& columnShares(size_t columns) {
  return columns == kFocusColumnShares.size() ? kFocusColumnShares : kActivityColumnShares;
}

// The columns' left edges and widths in a table `width` wide.
std::vector<std::pair<double, double>> columnSpans(size_t columns, double width) {
  std::vector<std::pair<double, double>> spans;
  double x = 0;
  // Each column starts where the rounded-down one before it ends, so there are no gaps between
  // them. At width 333 the focus columns are 46, 79, 36, 89 and 79 wide, start at 0, 46, 125, 161
  // and 250, and leave 4 points free at the right.
  for (double share : columnShares(columns)) {
    spans.emplace_back(x, std::floor(share * width));
    x += std::floor(share * width);
  }
  return spans;
}

// One line; the tool tip holds the whole text.
std::shared_ptr<ui::TextField> oneLineLabel() {
  auto field = ui::TextField::label("");
  field->maximumNumberOfLines = 1;
  return field;
}

const nlohmann::json* summaryTexts() { return objectIn(interfaceSection("focusInfo"), "focusSummaryInfo"); }

// Overwrites the target only when the section has the key, so the built-in text stands for
// whatever is missing.
void takeText(const nlohmann::json* section, const char* key, std::string& into) {
  if (auto text = textIn(section, key)) into = *text;
}

// A scroll view of `height` with one heading label per column above its table, which it makes.
std::shared_ptr<ui::View> tableArea(const char* identifier, double y, double height, size_t columns,
                                    const char* tableIdentifier, ui::TableViewDataSource* dataSource,
                                    std::shared_ptr<ui::TableView>& table,
                                    std::vector<std::shared_ptr<ui::TextField>>& headings) {
  table = std::make_shared<ui::TableView>();
  table->setIdentifier(tableIdentifier);
  table->setDataSource(dataSource);
  auto area = ui::View::make(ui::Rect(20, y, kTableWidth, height + kHeadingHeight));
  area->setIdentifier(identifier);
  const auto spans = columnSpans(columns, kTableWidth);
  for (size_t c = 0; c < columns; ++c) {
    auto heading = oneLineLabel();
    heading->setIdentifier(std::string(identifier) + "Column" + std::to_string(c + 1));
    heading->setFrame(ui::Rect(spans[c].first, height, spans[c].second, kHeadingHeight));
    area->addSubview(heading);
    headings.push_back(std::move(heading));
  }
  table->setFrame(ui::Rect(0, 0, kTableWidth, height));
  table->registerPrototype(kSummaryCellIdentifier, [] {
    auto cell = std::make_shared<ui::TableCellView>(ui::Rect(0, 0, 100, 24));
    cell->setIdentifier(kSummaryCellIdentifier);
    cell->textField = oneLineLabel();
    cell->addSubview(cell->textField);
    return cell;
  });
  area->addSubview(table);
  return area;
}

// A table area (the headings and the table) as its screen's column lays it out: the headings over up
// to `rows` rows of the table, a little under the body size, each column as wide as its share; rows
// past those fall below the area, unseen. Returns the area's height.
double layOutTableArea(double width, const ScreenMetrics& m, ui::TableView& table,
                       const std::vector<std::shared_ptr<ui::TextField>>& headings, int rows) {
  // A little under the body text, so a time stamp fits its column.
  const ui::Font font = ui::Font::system(std::round(m.body * 0.8));
  // An empty table still gets the height of one row. With 5 rows allowed and a row height of 30,
  // no records give 30, three give 90 and eight give 150.
  const double shown = std::min(rows, std::max(1, table.numberOfRows())) * m.rowHeight;
  const auto spans = columnSpans(headings.size(), width);
  // A heading wraps where its column is narrow; the line is as tall as the tallest.
  double line = 0;
  for (size_t c = 0; c < headings.size() && c < spans.size(); ++c)
    line = std::max(line, ui::estimatedTextHeight(headings[c]->stringValue(), font.size, spans[c].second));
  const double height = line + shown;
  for (size_t c = 0; c < headings.size() && c < spans.size(); ++c) {
    if (!(headings[c]->font() == font)) headings[c]->setFont(font);
    headings[c]->maximumNumberOfLines = 0;
    headings[c]->setFrame(ui::Rect(spans[c].first, shown, spans[c].second, line));
  }
  table.rowHeight = m.rowHeight;
  // Rows start at the area's top however many there are (the table grows from its bottom edge).
  const ui::Rect f = table.frame();
  if (f.width() != width) table.setFrame(ui::Rect(0, f.minY(), width, f.height()));
  // The origin goes below zero when there are more rows than fit: a table 240 high with 150 shown
  // sits at -90, so its top meets the headings and its last 90 points hang below the area.
  table.setFrameOrigin(ui::Point{0, shown - table.frame().height()});
  // Cells start with their label's own font and get the table's here. The two levels match what
  // viewFor builds, a row view with the cells directly in it; cells nested deeper would be passed
  // over.
  for (const auto& row : table.subviews())
    for (const auto& cell : row->subviews())
      if (auto* c = dynamic_cast<ui::TableCellView*>(cell.get());
          c && c->textField && !(c->textField->font() == font))
        c->textField->setFont(font);
  return height;
}

// Blank when the record lacks the key and also when its text is not a whole number, so an
// unreadable value does not pass for a time of zero.
std::string durationCell(const StatisticsRecord& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end()) return "";
  std::optional<int64_t> seconds = decimalInteger(it->second);
  return seconds ? getStringTimeFromSeconds(*seconds) : "";
}

std::string plainCell(const StatisticsRecord& record, const char* key) {
  auto it = record.find(key);
  return it == record.end() ? "" : it->second;
}

}  // namespace

// Another holder of the shared table pointers may keep a table longer than this object, so the
// link back is cut here. The tables are null if loadView never ran.
focusSummaryVc::~focusSummaryVc() {
  if (tblViewFocusSummary) tblViewFocusSummary->setDataSource(nullptr);
  if (tblViewActivitySummary) tblViewActivitySummary->setDataSource(nullptr);
}

void focusSummaryVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("focusSummaryVc");

  lblTitle = makeLabel("lblTitle", ui::Rect(20, 350, kTableWidth, 40));
  lblTitle->setAlignment(ui::TextAlignment::center);
  root->addSubview(lblTitle);

  // The button and the total line below take the same strip, 316 to 340; setFolded shows one or
  // the other.
  btnClickHere = underLineButton::make("");
  btnClickHere->setIdentifier("btnClickHere");
  btnClickHere->setFrame(ui::Rect((kWidth - 300) / 2, 316, 300, 24));
  bindAction(*btnClickHere, this, &focusSummaryVc::btnClickHereToSeeClicked);
  root->addSubview(btnClickHere);

  lblTotalFocusTime = makeLabel("lblTotalFocusTime", ui::Rect(20, 316, kTableWidth, 24));
  lblTotalFocusTime->setAlignment(ui::TextAlignment::center);
  root->addSubview(lblTotalFocusTime);

  lblFocusSummary = makeLabel("lblFocusSummary", ui::Rect(20, 290, kTableWidth, 22));
  root->addSubview(lblFocusSummary);
  scrollViewFocusSummary =
      tableArea("scrollViewFocusSummary", 290 - kFocusTableHeight - kHeadingHeight, kFocusTableHeight, 5,
                "tblViewFocusSummary", this, tblViewFocusSummary, focusHeadings_);
  root->addSubview(scrollViewFocusSummary);

  // In design units the focus area spans 172 to 290 and a gap of 8 puts activityTop at 164. The
  // activity heading then fills 142 to 164, its area 44 to 142, and Continue the 44 points at the
  // bottom.
  const double activityTop = 290 - kFocusTableHeight - kHeadingHeight - 8;
  lblActivitySummary = makeLabel("lblActivitySummary", ui::Rect(20, activityTop - 22, kTableWidth, 22));
  root->addSubview(lblActivitySummary);
  scrollViewActivitySummary = tableArea(
      "scrollViewActivitySummary", activityTop - 22 - kActivityTableHeight - kHeadingHeight,
      kActivityTableHeight, 6, "tblViewActivitySummary", this, tblViewActivitySummary, activityHeadings_);
  root->addSubview(scrollViewActivitySummary);

  btnContinue = Button::make("");
  btnContinue->setIdentifier("btnContinue");
  btnContinue->setFrame(ui::Rect((kWidth - 200) / 2, 0, 200, 44));
  bindAction(*btnContinue, this, &focusSummaryVc::btnContinueClicked);
  root->addSubview(btnContinue);

  // Laid out for the display the night covers; the tables lay out their own columns.
  std::shared_ptr<ScreenColumn> column = layOutOnScreen(*root, ColumnTop::kept);
  column->setOwnLayout(*scrollViewFocusSummary, [this](ui::View&, double width, const ScreenMetrics& m) {
    return layOutTableArea(width, m, *tblViewFocusSummary, focusHeadings_, kFocusRowsShown);
  });
  column->setOwnLayout(*scrollViewActivitySummary, [this](ui::View&, double width, const ScreenMetrics& m) {
    return layOutTableArea(width, m, *tblViewActivitySummary, activityHeadings_, kActivityRowsShown);
  });
  setView(std::move(root));
}

// Needs the labels and buttons from loadView. The title and the total text keep their <COUNT> and
// <TIME> marks here, because the numbers are known only after readCsv; each appearance fills them
// in anew.
void focusSummaryVc::viewDidLoad() {
  std::string reveal = "Click here to see what you achieved.";
  std::string cont = "Continue";
  std::string activityHeading = "Activity Summary:";
  std::string focusHeading = "Focus Summary:";
  const nlohmann::json* texts = summaryTexts();
  takeText(texts, "buttonClickHereText", reveal);
  takeText(texts, "buttonContinueText", cont);
  takeText(texts, "titleActivitySummaryText", activityHeading);
  takeText(texts, "titleFocusSummaryText", focusHeading);
  takeText(texts, "title", titleText);
  takeText(texts, "totalFocusTimeText", totalFocusTimeText);
  for (size_t c = 0; c < focusTableColumnText.size(); ++c)
    takeText(texts, kFocusColumnKeys[c], focusTableColumnText[c]);
  for (size_t c = 0; c < activityTableColumnText.size(); ++c)
    takeText(texts, kActivityColumnKeys[c], activityTableColumnText[c]);
  btnClickHere->setTitle(reveal);
  btnContinue->setTitle(cont);
  lblActivitySummary->setStringValue(activityHeading);
  lblFocusSummary->setStringValue(focusHeading);
  setColumnHeadings();
}

// Walks the labels, not the texts: loadView makes 5 and 6 of them, just as many as the arrays
// hold. More labels than texts would read past an array's end.
void focusSummaryVc::setColumnHeadings() {
  for (size_t c = 0; c < focusHeadings_.size(); ++c)
    focusHeadings_[c]->setStringValue(focusTableColumnText[c]);
  for (size_t c = 0; c < activityHeadings_.size(); ++c)
    activityHeadings_[c]->setStringValue(activityTableColumnText[c]);
}

void focusSummaryVc::viewWillAppear() {
  setFolded(true);
  readCsv();
  // Set after readCsv because the number is the size of the list it loads. Three records turn the
  // built-in text into "You completed 3 focus blocks today."
  lblTitle->setStringValue(
      replacingOccurrences(titleText, "<COUNT>", std::to_string(arrFocusSummaryDic.size())));
}

void focusSummaryVc::setFolded(bool folded) {
  btnClickHere->setHidden(!folded);
  for (ui::View* v :
       {static_cast<ui::View*>(lblTotalFocusTime.get()), static_cast<ui::View*>(lblFocusSummary.get()),
        static_cast<ui::View*>(lblActivitySummary.get()), scrollViewFocusSummary.get(),
        scrollViewActivitySummary.get()})
    v->setHidden(folded);
}

// Without a start instant, a file path or a regular file there, an untouched FocusSummary is used,
// so nothing from an earlier appearance stays. The tables are not reloaded here; that waits for
// the reveal click.
void focusSummaryVc::readCsv() {
  arrFocusSummaryDic.clear();
  arrActivitySummaryDic.clear();
  FocusSummary summary;
  os::Host& host = os::Host::current();
  std::optional<os::Date> since = latestStartInstantAtOrBefore(host.clock().now());
  if (since && quantityCsvURL) {
    if (std::optional<os::FileInfo> file = host.files().regularFileInfo(*quantityCsvURL))
      summary = summarizeStatistics(statisticsFileBytes(*quantityCsvURL), file->size, *since);
  }
  // Only the two lists are moved out, so the total can still be read from the summary below.
  arrFocusSummaryDic = std::move(summary.focusBlocks);
  arrActivitySummaryDic = std::move(summary.activities);
  lblTotalFocusTime->setStringValue(replacingOccurrences(
      totalFocusTimeText, "<TIME>", durationText(summary.totalFocusSeconds, DurationForm::allParts)));
}

void focusSummaryVc::btnClickHereToSeeClicked(void*) {
  // The tables show before they reload because viewFor sizes its cells by the table's frame at
  // that moment. The layout pass at the end then sets the cells' font and fits the area to the new
  // row count.
  setFolded(false);
  // Made at the width and row height the column gave the tables as they showed, then laid out
  // again for their rows.
  tblViewFocusSummary->reloadData();
  tblViewActivitySummary->reloadData();
  view()->layoutSubtreeIfNeeded();
}

void focusSummaryVc::btnContinueClicked(void*) {
  enterState(CURRENTSTATE::_NOTHING_);
  if (Shell* d = shell()) d->shutOffMac();
}

// A table other than these two has no rows. Asking for the count also writes the headings again,
// so a changed text shows with the next reload.
int focusSummaryVc::numberOfRows(ui::TableView& tableView) {
  const bool focus = &tableView == tblViewFocusSummary.get();
  if (!focus && &tableView != tblViewActivitySummary.get()) return 0;
  setColumnHeadings();
  return static_cast<int>(focus ? arrFocusSummaryDic.size() : arrActivitySummaryDic.size());
}

// Gives back a row view in every case: an unknown table or a row outside the records leaves the
// cell list empty, and the loop adds nothing. The bounds matter because readCsv can swap the
// records without a reload, while a table still goes by its old count.
std::shared_ptr<ui::View> focusSummaryVc::viewFor(ui::TableView& tableView, int row) {
  std::vector<std::string> cells;
  if (&tableView == tblViewFocusSummary.get() && row >= 0 &&
      row < static_cast<int>(arrFocusSummaryDic.size())) {
    const StatisticsRecord& r = arrFocusSummaryDic[static_cast<size_t>(row)];
    // The order is that of the headings. These names are the record's own keys and stay as they
    // are when the headings shown are replaced by configured texts.
    cells = {plainCell(r, "Activity"), plainCell(r, "Start Time"), durationCell(r, "Duration in seconds"),
             plainCell(r, "Work achieved"), plainCell(r, "Distractions encountered")};
  } else if (&tableView == tblViewActivitySummary.get() && row >= 0 &&
             row < static_cast<int>(arrActivitySummaryDic.size())) {
    const StatisticsRecord& r = arrActivitySummaryDic[static_cast<size_t>(row)];
    cells = {plainCell(r, "Activity"), plainCell(r, "totalQuantity"), plainCell(r, "average"),
             plainCell(r, "max"),      plainCell(r, "min"),           durationCell(r, "totalDuration")};
  }
  const double width = tableView.frame().width();
  auto rowView = ui::View::make(ui::Rect(0, 0, width, tableView.rowHeight));
  const auto spans = columnSpans(cells.size(), width);
  for (size_t c = 0; c < cells.size() && c < spans.size(); ++c) {
    std::shared_ptr<ui::View> made = tableView.makeView(kSummaryCellIdentifier);
    auto cell = std::dynamic_pointer_cast<ui::TableCellView>(made);
    // A bare cell keeps the column's place when the prototype gives none of the right type;
    // without a label it simply stays empty.
    if (!cell) cell = std::make_shared<ui::TableCellView>();
    cell->setFrame(ui::Rect(spans[c].first, 0, spans[c].second, tableView.rowHeight));
    if (cell->textField) {
      cell->textField->setFrame(ui::Rect(0, 0, spans[c].second, tableView.rowHeight));
      cell->textField->setStringValue(cells[c]);
      cell->textField->setToolTip(cells[c]);
    }
    rowView->addSubview(cell);
  }
  return rowView;
}

// One object, made on the first call, serves all callers. It keeps no screen itself; each request
// goes to focusSummaryVcObj.
ScreenHandOver& summaryHandOver() {
  struct Summary : ScreenHandOver {
    std::shared_ptr<ui::ViewController> screen() override { return focusSummaryVcObj(); }
  };
  static Summary summary;
  return summary;
}

}  // namespace app
