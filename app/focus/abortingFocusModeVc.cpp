/*
 * Builds and drives the screen that stands between a running focus block and its early end.
 * loadView creates the controls, viewDidLoad fills in their texts, and ResetData, called at each
 * showing, finds the running type, makes sure the view is loaded and starts the wait. The
 * countdown's finishing callback is what enables the abort button. That button's handler then ends
 * the block, logs the reason and writes a statistics row under the name ResetData stored.
 */
#include "app/focus/abortingFocusModeVc.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "app/controls/view_extensions.h"
#include "app/focus/focus_block.h"
#include "app/focus/focus_controls.h"
#include "app/shared/debug_log.h"
#include "app/shared/formatting.h"
#include "app/shared/interface_texts.h"
#include "app/shared/local_time_text.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "app/shared/text_utils.h"
#include "app/shared/time_of_day.h"
#include "platform/os/host.h"
#include "platform/ui/text_role.h"
#include "platform/ui/window.h"

namespace app {

namespace {

constexpr const char* kReasonKeys[3] = {"reasonsFirstText", "reasonsSecondText", "reasonsThirdText"};
// The pop-up index that counts as a finished block.
constexpr int kFinishedEarly = 1;

}  // namespace

void abortingFocusModeVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, kAbortFocusWindowSize.width, kAbortFocusWindowSize.height));
  root->setIdentifier("abortingFocusModeVc");

  auto heading = makeCentredLabel("lblTitle", ui::Rect(20, 290, 560, 44));
  root->addSubview(heading);
  auto question = makeCentredLabel("lblQuestionFirst", ui::Rect(20, 244, 560, 30));
  root->addSubview(question);
  auto reasons = ui::PopUpButton::make();
  reasons->setIdentifier("popUpBtnAbortReasons");
  reasons->setFrame(ui::Rect(110, 198, 380, 30));
  root->addSubview(reasons);
  auto seconds = makeCentredLabel("lblSeconds", ui::Rect(200, 112, 200, 52));
  // Named by its outlet, it would read as body text.
  seconds->textRole = ui::TextRole::timer;
  root->addSubview(seconds);
  auto cancel = makeFocusButton("btnCancel", ui::Rect(50, 24, 240, 52), [this] { btnCancelClicked(); });
  root->addSubview(cancel);
  auto abort =
      makeFocusButton("btnAbortFocus", ui::Rect(310, 24, 240, 52), [this] { btnAbortFocusClicked(); });
  root->addSubview(abort);

  // The outlets are weak and don't keep the controls alive, so each method that uses one locks it
  // first and copes with null.
  lblTitle = heading;
  lblQuestionFirst = question;
  popUpBtnAbortReasons = reasons;
  lblSeconds = seconds;
  btnCancel = cancel;
  btnAbortFocus = abort;
  centerContent(*root, kAbortFocusWindowSize);
  setView(std::move(root));
}

void abortingFocusModeVc::viewDidLoad() {
  auto question = lblQuestionFirst.lock();
  auto cancel = btnCancel.lock();
  auto abort = btnAbortFocus.lock();
  auto reasons = popUpBtnAbortReasons.lock();
  if (!question || !cancel || !abort || !reasons) return;
  // The built-in texts go in first because the lookups below fall back on what the control already
  // holds: a missing key leaves these words standing.
  question->setStringValue("Can you share why you're aborting?");
  cancel->setTitle("Cancel");
  abort->setTitle("Abort Focus");
  reasons->removeAllItems();
  const nlohmann::json* texts = objectIn(interfaceSection("focusInfo"), "abortingFocusModeInfo");
  titleText = textIn(texts, "title").value_or(titleText);
  question->setStringValue(textIn(texts, "questionText").value_or(question->stringValue()));
  // Each text replaces the reason at its own index, so the order that btnAbortFocusClicked decides
  // by can't shift. The bound of 3 keeps kReasonKeys in range if arrReasons grows.
  for (size_t i = 0; i < arrReasons.size() && i < 3; ++i)
    arrReasons[i] = textIn(texts, kReasonKeys[i]).value_or(arrReasons[i]);
  cancel->setTitle(textIn(texts, "buttonCancelText").value_or(cancel->title()));
  abort->setTitle(textIn(texts, "buttonAbortFocusText").value_or(abort->title()));
  reasons->addItems(arrReasons);
}

void abortingFocusModeVc::ResetData() {
  std::string name;
  int64_t index = -1;
  // There is no break, so a later entry overrides an earlier one: with entries 0 and 2 both on,
  // index ends as 2.
  for (size_t i = 0; i < arrFocusType.size(); ++i) {
    const focusTypeEntry& entry = arrFocusType[i];
    if (!entry.on()) continue;
    name = entry.name.value_or("");
    index = static_cast<int64_t>(i);
  }
  focusName = name;
  focusIndex = index;
  (void)view();
  // The view is requested before this so that lblTitle exists and titleText already holds the
  // interface text on a first showing. titleText itself keeps its placeholder, which lets the next
  // showing insert another name.
  if (auto heading = lblTitle.lock())
    heading->setStringValue(replacingOccurrences(titleText, "<FOCUSTYPE>", name));
  fitWindowToScreen(*this, kAbortFocusWindowSize);
  startTimer();
}

void abortingFocusModeVc::startTimer() {
  // A finished wait leaves the button enabled and the label hidden, so both are put back before
  // the next count starts.
  if (auto abort = btnAbortFocus.lock()) abort->setEnabled(false);
  if (auto seconds = lblSeconds.lock()) seconds->setHidden(false);
  countDown.start(
      kAbortFocusWaitSeconds, [this](int64_t remaining) { performTimerCount(remaining); },
      [this] {
        if (auto abort = btnAbortFocus.lock()) abort->setEnabled(true);
        if (auto seconds = lblSeconds.lock()) seconds->setHidden(true);
      });
}

void abortingFocusModeVc::performTimerCount(int64_t remaining) {
  if (auto seconds = lblSeconds.lock())
    seconds->setStringValue(durationText(remaining, DurationForm::countDown));
  // The first label comes with the start, before any tick.
  if (remaining == countDown.totalDuration()) return;
  // isViewLoaded comes first so that a tick doesn't create the view just to look for its window. A
  // view without a window doesn't stop the count; only a window that is there and not visible
  // does.
  ui::Window* window = isViewLoaded() ? view()->window() : nullptr;
  if (window && !window->isVisible()) countDown.stop();
}

void abortingFocusModeVc::btnCancelClicked(void*) {
  countDown.stop();
  closeWindow();
}

void abortingFocusModeVc::btnAbortFocusClicked(void*) {
  // The block may have ended while this screen was open; then there is nothing to end, log or
  // count.
  if (!isFocusModeOn()) {
    closeWindow();
    return;
  }
  FocusBlock& block = focusBlock();
  // Read before the end: ending a block as aborted forgets the meeting.
  const std::optional<std::string> meeting = block.meetingApplication();

  auto reasons = popUpBtnAbortReasons.lock();
  const int selected = reasons ? reasons->indexOfSelectedItem() : 0;
  // No pop-up, no selection (-1) or an index past 2 all become reason 0, which keeps the lookups
  // in kAbortFocusReasons within its three entries.
  const int reason = selected >= 0 && selected < 3 ? selected : 0;
  if (reason == kFinishedEarly)
    block.finish(false);
  else
    block.abort();
  addLog(std::string("Focus mode abort clicked with reason - ") + kAbortFocusReasons[reason]);

  // focusName was stored when the screen was shown, so the row carries the same name as the title
  // although the block has been ended by now.
  StatisticsRow row = block.blockRow("focus mode abort", "focus block - " + focusName);
  if (meeting) row.workAchieved = FocusBlock::meetingWork(*meeting);
  row.abortReason = kAbortFocusReasons[reason];
  addEntryInCsv(row);
  closeWindow();
}

void abortingFocusModeVc::closeWindow() {
  if (!isViewLoaded()) return;
  if (ui::Window* window = view()->window()) window->close();
}

}  // namespace app
