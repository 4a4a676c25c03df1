/*
 * Builds the status bar menu's content as a column of rows and keeps it in step with the shared
 * state. loadView creates the views, viewDidLoad gives them their texts, and reloadData hides
 * rows, refills the focus table and stacks whatever is left visible. The view tree owns the
 * controls, while the outlets are weak and are locked before use. The focus section's height
 * passes through one constraint: resetViewHeight writes it and layOutRows reads it, so they must
 * run in that order. A click closes the menu first and then reaches the row's action or, for a
 * focus row, the box under it.
 */
#include "app/shell/menuViewController.h"

#include <memory>
#include <string>
#include <utility>

#include "app/controls/commonWindowController.h"
#include "app/focus/focus_block.h"
#include "app/leaving/quitCountDownVc.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/formatting.h"
#include "app/shared/interface_texts.h"
#include "app/shared/state.h"
#include "app/shared/text_utils.h"
#include "app/shared/time_of_day.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/calendar.h"
#include "platform/os/host.h"
#include "platform/ui/color.h"
#include "platform/ui/window.h"

namespace app {

namespace {

constexpr double kInset = 14;
constexpr double kHeadingHeight = 28;

// A control over a focus row: the box under it handles the click, as it does the pointer.
class focusRowClickArea : public ui::Control {
 public:
  using ui::Control::Control;
  void mouseDown(const ui::Event& e) override {
    if (ui::View* box = superview()) box->mouseDown(e);
  }
  void mouseUp(const ui::Event& e) override {
    // Keeps this control alive to the end of the handler, since closing the menu or the box's own
    // handling may drop the row it belongs to.
    auto keep = weakSelf().lock();
    // Chosen: the menu goes away before what the row opens.
    if (AppDelegate* d = appdelegate(); d && d->statusBarMenu) d->statusBarMenu->close();
    if (ui::View* box = superview()) box->mouseUp(e);
  }
};

std::shared_ptr<ui::TextField> label(const char* identifier, ui::Rect frame, double size = 13) {
  auto field = ui::TextField::label("");
  field->setIdentifier(identifier);
  field->maximumNumberOfLines = 1;
  field->setFrame(frame);
  field->setFont(ui::Font::system(size));
  return field;
}

// A row of the menu: its hover box, its label, and a borderless button over both.
std::shared_ptr<customBox> makeRow(ui::View& root, const char* boxName, const char* labelName,
                                   const char* buttonName, std::weak_ptr<ui::TextField>& labelOutlet,
                                   std::function<void()> action) {
  // Made at the origin; layOutRows later moves the row to its place in the column.
  auto box = customBox::make(ui::Rect(0, 0, menuViewController::kWidth, menuViewController::kRowHeight));
  box->setIdentifier(boxName);
  box->cornerRadius = 4;
  // The label ends at kWidth - 34, two points short of the check mark that the office mode row
  // puts at kWidth - 32.
  auto text = label(labelName, ui::Rect(kInset, 7, menuViewController::kWidth - 2 * kInset - 20, 18));
  labelOutlet = text;
  box->addSubview(text);
  // Added after the label and as large as the box, so the button lies on top and takes clicks
  // anywhere in the row.
  auto button = ui::Button::make("");
  button->setIdentifier(buttonName);
  button->isBordered = false;
  button->setFrame(box->bounds());
  // The menu closes before the action runs, so that whatever the action opens does not appear
  // behind an open menu.
  button->setAction([action = std::move(action)](ui::Control&) {
    if (AppDelegate* d = appdelegate(); d && d->statusBarMenu) d->statusBarMenu->close();
    action();
  });
  box->addSubview(button);
  root.addSubview(box);
  return box;
}

// Does nothing when the view has gone, as the outlets do not keep their views alive.
void setText(const std::weak_ptr<ui::TextField>& field, const std::string& text) {
  if (auto f = field.lock()) f->setStringValue(text);
}

template <typename T>
void hide(const std::weak_ptr<T>& view, bool hidden) {
  if (auto v = view.lock()) v->setHidden(hidden);
}

void clearFill(const std::weak_ptr<customBox>& box) {
  if (auto b = box.lock()) b->setFillColor(ui::Color::clear());
}

}  // namespace

// --- the focus row ----------------------------------------------------------------------------

std::shared_ptr<tblCellFocus> tblCellFocus::make(double width) {
  auto cell = std::make_shared<tblCellFocus>(ui::Rect(0, 0, width, menuViewController::kFocusRowHeight));
  cell->setIdentifier(cellIdentifier);
  auto title = customBox::make(cell->bounds());
  title->setIdentifier("boxtitle");
  title->cornerRadius = 4;
  auto swatch = std::make_shared<ui::Box>(ui::Rect(kInset, 11, 10, 10));
  swatch->setIdentifier("boxColor");
  swatch->cornerRadius = 5;
  // The name ends at width - 36 and the icon starts at width - 30, so a long name stops six points
  // before the icon.
  auto name = label("lblTitle", ui::Rect(kInset + 18, 7, width - 2 * kInset - 40, 18));
  auto icon = std::make_shared<ui::ImageView>(ui::Rect(width - kInset - 16, 8, 16, 16));
  icon->setIdentifier("imgViewAppIcon");
  auto area = std::make_shared<focusRowClickArea>(cell->bounds());
  // The order matters: the click area comes last and so covers the swatch, name and icon, and
  // passes clicks on to the title box.
  for (const std::shared_ptr<ui::View>& v :
       std::initializer_list<std::shared_ptr<ui::View>>{swatch, name, icon, area})
    title->addSubview(v);
  cell->addSubview(title);
  // These outlets are weak; it is the cell's view tree, joined up just above, that keeps the
  // controls alive.
  cell->boxtitle = title;
  cell->boxColor = swatch;
  cell->lblTitle = name;
  cell->textField = name;
  cell->imgViewAppIcon = icon;
  cell->clickArea = area;
  return cell;
}

// --- the menu screen --------------------------------------------------------------------------

void menuViewController::loadView() {
  // The height of 300 is provisional: layOutRows replaces it with the sum of the visible rows.
  auto root = ui::View::make(ui::Rect(0, 0, kWidth, 300));
  root->setIdentifier("menuViewController");
  // The order in which rows are added to the root is their order on screen, because layOutRows
  // stacks the subviews from first to last.
  boxReactivate = makeRow(*root, "boxReactivate", "lblTitleReactivate", "btnReactivate", lblTitleReactivate,
                          [this] { btnReactivateClicked(); });

  auto focus = std::make_shared<ui::Box>(ui::Rect(0, 0, kWidth, kFocusSectionBase));
  focus->setIdentifier("boxFocusMode");
  auto heading = label("lblTitleFocus", ui::Rect(kInset, 0, kWidth - 2 * kInset, 18), 11);
  heading->textColor = ui::Color::secondaryLabel();
  auto state = label("lblOn", ui::Rect(kInset, 0, kWidth - 2 * kInset, 16), 11);
  state->textColor = ui::Color::secondaryLabel();
  auto table = std::make_shared<ui::TableView>(ui::Rect(0, 0, kWidth, 0));
  table->setIdentifier("tblViewFocusMode");
  table->rowHeight = kFocusRowHeight;
  // Registers how a focus cell is made under the identifier that viewFor asks for; the two must
  // use the same one.
  table->registerPrototype(tblCellFocus::cellIdentifier, [] { return tblCellFocus::make(kWidth); });
  table->setDataSource(this);
  focus->addSubview(heading);
  focus->addSubview(state);
  focus->addSubview(table);
  root->addSubview(focus);
  lblTitleFocus = heading;
  lblOn = state;
  tblViewFocusMode = table;
  boxFocusMode = focus;
  // Starts at the height of a section without rows; resetViewHeight adds the rows and the state
  // line.
  focusModeBoxHeight = ui::Constraint::constantSize(*focus, ui::LayoutAttribute::height, kFocusSectionBase);

  boxStartPomodoroMode =
      makeRow(*root, "boxStartPomodoroMode", "lblTitleStartPomodoroMode", "btnStartPomodoroMode",
              lblTitleStartPomodoroMode, [this] { btnStartPomodoroModeClicked(); });
  boxPreferences = makeRow(*root, "boxPreferences", "lblTitlePreferences", "btnPreferences",
                           lblTitlePreferences, [this] { btnPreferencesClicked(); });
  boxExportStatistics =
      makeRow(*root, "boxExportStatistics", "lblTitleExportStatistics", "btnExportStatistics",
              lblTitleExportStatistics, [this] { btnExportStatisticsClicked(); });
  boxCheckForUpdates = makeRow(*root, "boxCheckForUpdates", "lblTitleCheckForUpdates", "btnCheckForUpdates",
                               lblTitleCheckForUpdates, [this] { btnCheckForUpdatesClicked(); });
  auto office = makeRow(*root, "boxEnableOfficeMode", "lblTitleEnableOfficeMode", "btnEnableOfficeMode",
                        lblTitleEnableOfficeMode, [this] { btnEnableOfficeModeClicked(nullptr); });
  auto mark = std::make_shared<ui::Box>(ui::Rect(kWidth - kInset - 18, 7, 18, 18));
  mark->setIdentifier("boxCheckMark");
  auto tick = label("lblCheckMark", mark->bounds(), 13);
  tick->setStringValue("\u2713");
  tick->setAlignment(ui::TextAlignment::center);
  mark->addSubview(tick);
  // Under the row's button, so the click still reaches the row.
  office->addSubview(mark, ui::View::Order::below, office->findView("btnEnableOfficeMode"));
  boxEnableOfficeMode = office;
  boxCheckMark = mark;

  auto line = std::make_shared<ui::Box>(ui::Rect(kInset, 0, kWidth - 2 * kInset, 1));
  line->setIdentifier("bottomLine");
  line->boxType = ui::BoxType::separator;
  root->addSubview(line);
  bottomLine = line;
  boxQuit = makeRow(*root, "boxQuit", "lblTitleQuit", "btnQuit", lblTitleQuit, [this] { btnQuitClicked(); });
  // From here the view controller's view holds all the rows, and the weak outlets stay valid as
  // long as it does.
  setView(std::move(root));
}

void menuViewController::viewDidLoad() {
  // Looks a text up in the menuInfo section and falls back to the built-in English one when there
  // is none.
  const auto text = [](const char* key, const char* builtIn) {
    return interfaceText("menuInfo", key).value_or(builtIn);
  };
  setText(lblTitleReactivate, text("menuItemReactivateTitle", "Reactivate"));
  setText(lblTitlePreferences, text("menuItemPreferencesTitle", "Preferences"));
  setText(lblTitleExportStatistics, text("menuItemExportStatisticsTitle", "Export Statistics"));
  setText(lblTitleFocus, text("menuItemFocusTitle", "Focus"));
  setText(lblTitleQuit, text("menuItemQuitTitle", "Quit"));
  setText(lblTitleStartPomodoroMode, text("menuItemStartPomodoroTitle", "Start Pomodoro Mode"));
  setText(lblTitleCheckForUpdates, text("menuItemCheckForUpdatesTitle", "Check for updates"));
  setText(lblTitleEnableOfficeMode, text("menuItemEnableOfficeModeTitle", "Enable office mode"));
  // The member's present value serves as its own fallback, so it stays as it was when the lookup
  // finds nothing.
  untilTimeText = text("untilTimeText", untilTimeText.c_str());
  onText = text("onText", onText.c_str());
  // A hidden row takes no height in layOutRows, so the separator leaves no gap.
  hide(bottomLine, true);
}

void menuViewController::reloadData() {
  (void)view();
  for (const auto* box :
       {&boxQuit, &boxExportStatistics, &boxPreferences, &boxReactivate, &boxEnableOfficeMode})
    clearFill(*box);
  // Rows are shown or hidden before layOutRows runs, which counts only the visible ones.
  // Reactivate is offered only while the app is disabled, and the Pomodoro start only while no
  // focus mode is on.
  hide(boxReactivate, isAppEnable);
  hide(boxStartPomodoroMode, isFocusModeOn());
  resetViewHeight();
  // Must precede layOutRows, which sizes the table by its row count; through numberOfRows it also
  // refreshes the state label.
  if (auto table = tblViewFocusMode.lock()) table->reloadData();
  hide(boxCheckMark, !isOfficeModeEnabled);
  layOutRows();
}

void menuViewController::resetViewHeight() {
  // The constraint exists only once loadView has run.
  if (!focusModeBoxHeight) return;
  double height = kFocusRowHeight * static_cast<double>(arrFocusType.size()) + kFocusSectionBase;
  if (isFocusModeOn()) height += kFocusStateHeight;
  focusModeBoxHeight->setConstant(height);
}

// Works in two passes: the first adds up the visible heights to size the root, the second places
// the rows downwards from the top edge. With visible rows of 30 and 100, the root becomes 130
// high, the first row sits at y 100 and the second at y 0.
void menuViewController::layOutRows() {
  ui::View& root = *view();
  double height = 0;
  for (const auto& row : root.subviews())
    if (!row->isHidden())
      height +=
          row.get() == boxFocusMode.lock().get() ? focusModeBoxHeight->constant() : row->frame().height();
  root.setFrameSize(ui::Size{kWidth, height});
  double top = height;
  for (const auto& row : root.subviews()) {
    if (row->isHidden()) continue;
    // The focus section's frame may still have its old height here, so its height comes from the
    // constraint; every other row keeps its own.
    const double rowHeight =
        row.get() == boxFocusMode.lock().get() ? focusModeBoxHeight->constant() : row->frame().height();
    // Subtracted before the row is placed, because y grows upwards and a frame's origin is its
    // lower edge.
    top -= rowHeight;
    row->setFrame(ui::Rect(row->frame().minX(), top, row->frame().width(), rowHeight));
  }
  // Inside the focus section: the heading at the top, the state label under it, the rows below.
  auto focus = boxFocusMode.lock();
  if (!focus) return;
  const double sectionHeight = focus->frame().height();
  if (auto heading = lblTitleFocus.lock())
    heading->setFrameOrigin(ui::Point{kInset, sectionHeight - kHeadingHeight + 4});
  if (auto state = lblOn.lock())
    state->setFrameOrigin(ui::Point{kInset, sectionHeight - kHeadingHeight - kFocusStateHeight + 3});
  if (auto table = tblViewFocusMode.lock()) {
    const double rows = kFocusRowHeight * static_cast<double>(table->numberOfRows());
    // Measured from the bottom of the section, so the table stays put when the state line appears.
    // What remains above it is kHeadingHeight, plus kFocusStateHeight while a focus mode is on,
    // which is just the room the two labels need.
    table->setFrame(ui::Rect(0, kFocusSectionBase - kHeadingHeight, kWidth, rows));
    table->layout();
  }
}

// Besides counting, this updates the state label, so each reload of the table also brings the "on"
// or "until" text up to date.
int menuViewController::numberOfRows(ui::TableView&) {
  if (auto state = lblOn.lock()) {
    state->setHidden(!isFocusModeOn());
    if (isFocusModeOn()) {
      std::string text = onText;
      // A block without an end time keeps the plain text. Otherwise the time replaces <TIME> on a
      // 12-hour clock, so 14:30 appears as 02:30 PM.
      if (std::optional<os::Date> until = focusBlock().untilTime())
        text = replacingOccurrences(untilTimeText, "<TIME>", os::DateFormatter("hh:mm a").string(*until));
      state->setStringValue(text);
    }
  }
  return static_cast<int>(arrFocusType.size());
}

std::shared_ptr<ui::View> menuViewController::viewFor(ui::TableView& tableView, int row) {
  auto cell = std::dynamic_pointer_cast<tblCellFocus>(tableView.makeView(tblCellFocus::cellIdentifier));
  if (!cell) return ui::View::make();
  // The negative check comes first, as a negative row cast to size_t would become a huge index. A
  // row beyond the list gets its cell back unfilled.
  if (row < 0 || static_cast<size_t>(row) >= arrFocusType.size()) return cell;
  const focusTypeEntry& entry = arrFocusType[static_cast<size_t>(row)];
  auto rowBox = cell->boxtitle.lock();
  if (rowBox) {
    // The box carries the row number because it is the box that receives the clicks forwarded by
    // the click area.
    rowBox->tagValue = row;
    rowBox->isTableView = true;
  }
  // Gives each row's click area a distinct identifier, such as btnFocusRow0 for the first.
  if (auto area = cell->clickArea.lock()) area->setIdentifier("btnFocusRow" + std::to_string(row));
  if (auto text = cell->lblTitle.lock()) text->setStringValue(entry.name.value_or(""));
  auto icon = cell->imgViewAppIcon.lock();
  if (icon) icon->setHidden(false);
  auto swatch = cell->boxColor.lock();
  // Only a Boolean true is on, as every other reader of the list has it.
  if (!entry.on()) {
    // An entry that is off gets a grey swatch and the play image; one that is on gets the stop
    // image and its own colour, if it has one.
    if (swatch) swatch->setFillColor(ui::Color::tertiaryLabel());
    if (icon) icon->setImage(ui::Image::system("NSTouchBarPlayTemplate"));
  } else {
    if (icon) icon->setImage(ui::Image::system("NSTouchBarRecordStopTemplate"));
    if (swatch && entry.color) swatch->setFillColor(colorFromHexText(*entry.color));
  }
  cell->currentRow = row;
  if (rowBox) rowBox->setFillColor(ui::Color::clear());
  return cell;
}

// Must stay the constant that resetViewHeight and layOutRows multiply by, or the section and the
// table would differ in height.
double menuViewController::heightOfRow(ui::TableView&, int) { return kFocusRowHeight; }

// --- the rows' actions ------------------------------------------------------------------------

void menuViewController::btnReactivateClicked(void*) {
  if (AppDelegate* d = appdelegate()) d->menuItem_Reactivate();
}

void menuViewController::btnPreferencesClicked(void*) {
  if (AppDelegate* d = appdelegate()) d->menuItem_Preferences();
}

void menuViewController::btnExportStatisticsClicked(void*) {
  if (AppDelegate* d = appdelegate()) d->menuItem_ExportStatistics();
}

void menuViewController::btnStartPomodoroModeClicked(void*) {
  if (AppDelegate* d = appdelegate()) d->menuShowPomodoroModeView();
}

void menuViewController::btnCheckForUpdatesClicked(void*) {
  if (appdelegate()) os::Host::current().updater().checkUserInitiated();
}

// Does not quit by itself: it opens the countdown window, and the countdown takes over from there.
void menuViewController::btnQuitClicked(void*) {
  addLog("menu item Quit clicked by user");
  // Returns while the window is up, so a second click on Quit does not reach resetData and disturb
  // the running countdown.
  if (quittingWcObj && quittingWcObj->window() && quittingWcObj->window()->isVisible()) {
    addLog("Quit window already visible");
    return;
  }
  addLog("Showing quit window");
  auto countDown = getQuittingCountDownVcObject();
  auto wc = setQuitWindowContent(countDown);
  if (wc) wc->showWindow();
  if (countDown) countDown->resetData();
  if (ui::Window* window = wc ? wc->window() : nullptr) {
    // Clears only the closable bit and leaves the window's other style flags as they were.
    window->setStyleMask(window->styleMask() & ~ui::StyleMask::closable);
    // Raises the window to the level of pop-up menus, above ordinary windows.
    window->setLevelKey(ui::WindowLevelKey::popUpMenu);
  }
  activateApplication();
}

}  // namespace app
