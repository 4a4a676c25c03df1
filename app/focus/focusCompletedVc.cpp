/*
 * Asks what a finished focus block achieved and turns the answers into a statistics row. The views
 * and fixed texts are set up on loading; resetData then prepares the screen for one block and
 * keeps its name, which the row needs later. The button and the two record methods all write
 * through writeBlockRow and then close the window. The record methods first require that window to
 * be visible, so once it is closed they write no second row.
 */
#include "app/focus/focusCompletedVc.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/controls/commonWindowController.h"
#include "app/controls/view_extensions.h"
#include "app/focus/focus_block.h"
#include "app/focus/focus_controls.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/interface_texts.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "app/shared/text_utils.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/window.h"

namespace app {

namespace {

// Hands back two things: the scroll view, which the caller must add to the tree, and the text
// view, stored in outlet. The text view's frame starts at 0, 0 because it lies inside the scroll
// view, not in the root.
std::shared_ptr<ui::ScrollView> textArea(const char* scrollName, const char* viewName, ui::Rect frame,
                                         std::shared_ptr<ui::TextView>& outlet) {
  auto scroll = ui::ScrollView::make(frame);
  scroll->setIdentifier(scrollName);
  outlet = ui::TextView::make();
  outlet->setIdentifier(viewName);
  outlet->setFrame(ui::Rect(0, 0, frame.width(), frame.height()));
  scroll->setDocumentView(outlet);
  return scroll;
}

}  // namespace

void focusCompletedVc::loadView() {
  const ui::Size size = kFocusCompletedWindowSize;
  auto root = ui::View::make(ui::Rect(0, 0, size.width, size.height));
  root->setIdentifier("focusCompletedVc");

  auto heading = makeCentredLabel("lblTitle", ui::Rect(20, 492, 600, 44));
  auto subTitle = makeCentredLabel("lblSubTitle", ui::Rect(20, 446, 600, 40));
  auto intentionWas = makeLabel("lblIntentionWas", ui::Rect(20, 412, 600, 26));
  auto intention =
      textArea("scrollViewIntention", "textViewIntention", ui::Rect(20, 350, 600, 58), textViewIntention);
  // Only shown: what is typed there is never read back.
  textViewIntention->setEditable(false);
  auto first = makeLabel("lblQuestionFirst", ui::Rect(20, 314, 600, 26));
  auto achieve =
      textArea("scrollViewAchieve", "textViewAchieve", ui::Rect(20, 224, 600, 86), textViewAchieve);
  auto second = makeLabel("lblQuestionSecond", ui::Rect(20, 188, 600, 26));
  auto distractions = textArea("scrollViewDistractions", "textViewDistractions", ui::Rect(20, 98, 600, 86),
                               textViewDistractions);
  auto button =
      makeFocusButton("btnTakeBreak", ui::Rect(190, 20, 260, 56), [this] { btnTakeBreakClicked(); });
  // The locals have different types, so the list names ui::View explicitly to convert them. A new
  // view shows up only if it is added here.
  for (const std::shared_ptr<ui::View>& v : std::initializer_list<std::shared_ptr<ui::View>>{
           heading, subTitle, intentionWas, intention, first, achieve, second, distractions, button})
    root->addSubview(v);

  lblTitle = heading;
  lblSubTitle = subTitle;
  lblIntentionWas = intentionWas;
  lblQuestionFirst = first;
  lblQuestionSecond = second;
  btnTakeBreak = button;
  centerContent(*root, size);
  setView(std::move(root));
}

void focusCompletedVc::viewDidLoad() {
  auto heading = lblTitle.lock();
  auto first = lblQuestionFirst.lock();
  auto second = lblQuestionSecond.lock();
  auto intentionWas = lblIntentionWas.lock();
  // Leaving early keeps the built-in subTitleText and buttonTakeBreakText, so resetData still has
  // texts to use.
  if (!heading || !first || !second || !intentionWas) return;
  const nlohmann::json* texts = objectIn(interfaceSection("focusInfo"), "focusCompletedInfo");
  heading->setStringValue(textIn(texts, "title").value_or("You did it!"));
  first->setStringValue(
      textIn(texts, "questionFirstText").value_or("What did you achieve during this time?"));
  second->setStringValue(textIn(texts, "questionSecondText").value_or("Any distractions?"));
  intentionWas->setStringValue(textIn(texts, "titleIntention").value_or("Your intention was"));
  // Stored rather than shown, as the name to put into it is known only in resetData.
  subTitleText = textIn(texts, "subTitle").value_or(subTitleText);
  buttonTakeBreakText = textIn(texts, "buttonTakeBreakText").value_or(buttonTakeBreakText);
}

// The view is asked for first because the text views are null until loadView has run, and they are
// used below without a test.
void focusCompletedVc::resetData(const std::string& focusModeName, bool) {
  (void)view();
  currentFocusModeName = focusModeName;
  textViewAchieve->setString("");
  textViewDistractions->setString("");
  if (auto button = btnTakeBreak.lock()) button->setTitle(buttonTakeBreakText);
  // With the built-in text and the name "Deep", the line ends in "focus block - Deep".
  if (auto subTitle = lblSubTitle.lock())
    subTitle->setStringValue(replacingOccurrences(subTitleText, "<FOCUSTYPE>", currentFocusModeName));
  textViewIntention->setString(whatToAchieveInFocusBlock);
  fitWindowToScreen(*this, kFocusCompletedWindowSize);
}

namespace {

// The last block's row, with these answers.
void writeBlockRow(const std::string& name, const std::string& achieved, const std::string& distractions) {
  // The row is filled from focusBlock(), so it must be written while that still describes the
  // finished block.
  StatisticsRow row = focusBlock().blockRow("focus block", name);
  row.workAchieved = achieved;
  row.distractionsEncountered = distractions;
  addEntryInCsv(row);
}

}  // namespace

bool focusCompletedVc::recordUnansweredBlock() {
  ui::Window* window = shownWindow(endingFocusWindowControllerObj.get());
  if (!window) return false;
  // For a block planned for 25 minutes and named "Deep", the work achieved reads "25 of Deep" and
  // the distractions stay empty.
  writeBlockRow(
      currentFocusModeName,
      std::to_string(focusBlock().state().focusModeMinutesToPerform) + " of " + currentFocusModeName, "");
  window->close();
  return true;
}

bool focusCompletedVc::recordAnswersAsTyped() {
  ui::Window* window = shownWindow(endingFocusWindowControllerObj.get());
  if (!window) return false;
  const std::string achieved = textViewAchieve->string();
  const std::string distractions = textViewDistractions->string();
  // Only two empty answers count as unanswered. With nothing achieved but "phone" as a
  // distraction, the row is written as typed, its first answer blank.
  if (achieved.empty() && distractions.empty()) return recordUnansweredBlock();
  writeBlockRow(currentFocusModeName, achieved, distractions);
  window->close();
  return true;
}

void focusCompletedVc::btnTakeBreakClicked(void*) {
  // Unlike recordAnswersAsTyped, this writes empty answers as they are, without the planned
  // minutes in their place.
  writeBlockRow(currentFocusModeName, textViewAchieve->string(), textViewDistractions->string());
  if (isFocusModeStartedFromPomodoroMode) {
    addLog("pomodoro mode Finished");
    // Through the one pending offer: a retry waiting from earlier is replaced, never doubled.
    if (Shell* application = shell()) application->schedulePomodoroOffer(kPomodoroOfferAfterAnswers);
  }
  // A view that sits in no window gives null, and then there is nothing to close.
  if (ui::Window* window = view()->window()) window->close();
}

}  // namespace app
