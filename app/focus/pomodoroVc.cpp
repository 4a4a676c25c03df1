/*
 * Builds the screen that takes an intention and a focus type and turns them into a 25-minute
 * block. loadView creates the views, viewDidLoad gives them their texts, and viewWillAppear
 * refills the pop-up from arrFocusType before each showing. The refill notes in itemFocusIndex_
 * which entry an item stands for; selectedFocusIndex turns the selection back into that index and
 * checks it against the list as it is now. The button, directly or by way of the discouragement
 * sheet, leads to pomodoroModeStarted, which asks for the index again before it starts the block.
 */
#include "app/focus/pomodoroVc.h"

#include <map>

#include "app/controls/bind_action.h"
#include "app/controls/commonWindowController.h"
#include "app/controls/view_extensions.h"
#include "app/focus/discourageDefaultFocusVc.h"
#include "app/focus/focus_block.h"
#include "app/focus/pomodoroWindowController.h"
#include "app/focus/startingFocusModeVc.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/interface_texts.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "platform/os/calendar.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"

namespace app {

namespace {

constexpr const char* kTitle = "It's time to focus";
// The 25 is plain text and does not follow kPomodoroMinutes, so a change of that constant has to
// be made here too.
constexpr const char* kQuestionFirst = "What do you want to achieve in the next 25 minutes?";
constexpr const char* kQuestionSecond = "Which focus mode do you want to use?";
constexpr const char* kEditFocusModes = "Edit focus modes";
constexpr const char* kLetsDoIt = "Let's do it";

}  // namespace

void pomodoroVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, kPomodoroWindowSize.width, kPomodoroWindowSize.height));
  root->setIdentifier("pomodoroVc");

  // The frames fit a width of 560 (20 + 520 + 20 here, 170 + 220 + 170 for the button), with y
  // counted up from the bottom.
  lblTitle = makeCentredLabel("lblTitle", ui::Rect(20, 360, 520, 40));
  root->addSubview(lblTitle);
  lblQuestionFirst = makeCentredLabel("lblQuestionFirst", ui::Rect(20, 318, 520, 26));
  root->addSubview(lblQuestionFirst);
  auto scroll = ui::ScrollView::make(ui::Rect(40, 214, 480, 96));
  scroll->setIdentifier("scrollViewAchieve");
  textViewAchieve = ui::TextView::make();
  textViewAchieve->setIdentifier("textViewAchieve");
  textViewAchieve->setFrame(ui::Rect(0, 0, 480, 96));
  scroll->setDocumentView(textViewAchieve);
  root->addSubview(scroll);
  lblQuestionSecond = makeCentredLabel("lblQuestionSecond", ui::Rect(20, 174, 520, 26));
  root->addSubview(lblQuestionSecond);
  popUpBtnFocusType = ui::PopUpButton::make();
  popUpBtnFocusType->setIdentifier("popUpBtnFocusType");
  popUpBtnFocusType->setFrame(ui::Rect(130, 136, 300, 28));
  bindAction(*popUpBtnFocusType, this, &pomodoroVc::popUpBtnFocusTypeClicked);
  root->addSubview(popUpBtnFocusType);
  btnEditFocusMode = underLineButton::make();
  btnEditFocusMode->setIdentifier("btnEditFocusMode");
  btnEditFocusMode->isBordered = false;
  btnEditFocusMode->setFrame(ui::Rect(180, 100, 200, 24));
  bindAction(*btnEditFocusMode, this, &pomodoroVc::btnEditFocusModeClicked);
  root->addSubview(btnEditFocusMode);
  btnLetsDoIt = Button::make();
  btnLetsDoIt->setIdentifier("btnLetsDoIt");
  btnLetsDoIt->setFrame(ui::Rect(170, 24, 220, 56));
  bindAction(*btnLetsDoIt, this, &pomodoroVc::btnLetsDoItClicked);
  root->addSubview(btnLetsDoIt);

  centerContent(*root, kPomodoroWindowSize);
  setView(std::move(root));
}

void pomodoroVc::viewDidLoad() {
  // startingFocusModeVc::ResetData looks for a Pomodoro window to close only once this is set.
  isPomodoroWindowLodded = true;
  const nlohmann::json* texts = interfaceSection("pomodoroInfo");
  lblTitle->setStringValue(textIn(texts, "title").value_or(kTitle));
  lblQuestionFirst->setStringValue(textIn(texts, "questionFirstText").value_or(kQuestionFirst));
  lblQuestionSecond->setStringValue(textIn(texts, "questionSecondText").value_or(kQuestionSecond));
  btnEditFocusMode->setTitle(textIn(texts, "buttonEditFocusModeText").value_or(kEditFocusModes));
  btnLetsDoIt->setTitle(textIn(texts, "buttonLetsDoItText").value_or(kLetsDoIt));
  popUpBtnFocusType->removeAllItems();
  itemFocusIndex_.clear();
}

void pomodoroVc::viewWillAppear() {
  textViewAchieve->setString("");
  reFillFocusTypeList();
  if (!focusModeStartWindowLodded) return;
  auto start = startingFocusWindowControllerObj();
  ui::Window* window = start ? start->window() : nullptr;
  // The window may hold another screen by now, so it is closed only while the start screen is its
  // content.
  if (window && window->isVisible() && start->contentViewController() == startingFocusModeVcObj())
    window->close();
}

void pomodoroVc::reFillFocusTypeList() {
  (void)view();
  // The type shown is kept by its name, never by its place: a type removed above it must not put
  // another in its stead, which "Let's do it" would then start.
  std::optional<std::string> shown;
  // Read before the items are removed, as the selection goes with them.
  if (popUpBtnFocusType->indexOfSelectedItem() >= 0) shown = popUpBtnFocusType->titleOfSelectedItem();
  popUpBtnFocusType->removeAllItems();
  // The entry each name stands for: the pop-up keeps one item per title, the one added last.
  std::map<std::string, size_t> entryOfName;
  std::optional<std::string> defaultName;
  for (size_t i = 0; i < arrFocusType.size(); ++i) {
    const std::optional<std::string>& name = arrFocusType[i].name;
    if (!name) continue;
    popUpBtnFocusType->addItem(*name);
    entryOfName[*name] = i;
    if (arrFocusType[i].builtInDefault()) defaultName = *name;
  }
  itemFocusIndex_.clear();
  // The titles are read back from the pop-up because its items need not match the list one to one.
  // With entries named A, B, A the map ends as A = 2, B = 1, and the single item A gets index 2.
  // at() finds each title, since the loop above recorded every name it added.
  for (const std::string& item : popUpBtnFocusType->itemTitles())
    itemFocusIndex_.push_back(entryOfName.at(item));
  int select = 0;
  if (shown) {
    // Gone: the default type, as nothing was chosen for what is left.
    int kept = popUpBtnFocusType->indexOfItem(*shown);
    // A type that only moved is found again by name: if it was item 3 and one above it went,
    // indexOfItem gives 2. The default's name is tried only when the old one is gone.
    if (kept < 0 && defaultName) kept = popUpBtnFocusType->indexOfItem(*defaultName);
    if (kept >= 0) select = kept;
  }
  popUpBtnFocusType->selectItem(select);
}

// Relies on itemFocusIndex_ running parallel to the pop-up's items, which reFillFocusTypeList sets
// up. Before the view is loaded there is no pop-up, and the answer is nullopt.
std::optional<size_t> pomodoroVc::selectedFocusIndex() const {
  const int selected = popUpBtnFocusType ? popUpBtnFocusType->indexOfSelectedItem() : -1;
  if (selected < 0 || static_cast<size_t>(selected) >= itemFocusIndex_.size()) return std::nullopt;
  const size_t index = itemFocusIndex_[static_cast<size_t>(selected)];
  // The list changed under a showing window without a refill: start nothing rather than another type.
  if (index >= arrFocusType.size()) return std::nullopt;
  // The index alone proves nothing after a change. If "Work" was noted at 2 and entry 0 is then
  // removed, index 2 holds some other type; the names differ and nothing starts until a refill,
  // although "Work" still exists at 1.
  if (arrFocusType[index].name != popUpBtnFocusType->titleOfSelectedItem()) return std::nullopt;
  return index;
}

// Nothing to do on a change of selection: the choice is read when the block is about to start.
void pomodoroVc::popUpBtnFocusTypeClicked(void*) {}

void pomodoroVc::btnLetsDoItClicked(void*) {
  if (isDiscourageDefaultFocusVcVisible) return;
  std::optional<size_t> index = selectedFocusIndex();
  if (!index) return;
  if (!arrFocusType[*index].builtInDefault()) {
    pomodoroModeStarted();
    return;
  }
  // The sheet either starts the block through pomodoroModeStarted() or is cancelled.
  // Fresh each time: an earlier "Shutup" leaves the sheet with no choices and no way out.
  if (auto sheet = getDiscourageDefaultFocusVcObject()) {
    presentAsSheet(sheet);
    sheet->resetData();
  }
}

// Takes no index from its caller. The sheet calls it some time after the click, when the list may
// have changed, so the selection is checked afresh and a stale one starts nothing.
void pomodoroVc::pomodoroModeStarted() {
  addLog("pomodoro mode Started");
  std::optional<size_t> chosen = selectedFocusIndex();
  if (!chosen) return;
  focusBlock().start(static_cast<int64_t>(*chosen), kPomodoroMinutes, textViewAchieve->string(),
                     FocusStartPath::pomodoro);
}

void pomodoroVc::btnEditFocusModeClicked(void*) {
  if (Shell* application = shell()) application->showFocusPreferences();
}

}  // namespace app
