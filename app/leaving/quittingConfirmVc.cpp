/*
 * Asks why the user quits, makes them wait five seconds, then records or posts the reason and
 * quits. The pop-up's index drives it all: the emergency goes straight to waitWith(), the other
 * two reasons first show the typing controls and reach it through the Quit button. waitWith() sets
 * `underWay_` and locks the pop-up, so endOfWait() reads the same index that started the wait.
 * resetData() returns the screen to its first state and must follow loadView().
 */
#include "app/leaving/quittingConfirmVc.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/controls/bind_action.h"
#include "app/controls/screen_layout.h"
#include "app/controls/view_extensions.h"
#include "app/leaving/abortDoneVc.h"
#include "app/leaving/reason_screen.h"
#include "app/shared/debug_log.h"
#include "app/shared/formatting.h"
#include "app/shared/interface_texts.h"
#include "app/shared/shell.h"
#include "app/shared/statistics.h"
#include "app/shared/webhook.h"
#include "platform/os/runloop.h"

namespace app {

namespace {

// The position is the meaning: index 0 is the prompt, and 1 to 3 are the cases that the switches
// below act on. The order must match the "dropDown_0" to "dropDown_3" sections.
constexpr const char* kItemTitles[4] = {"Select a reason", kReasonEmergency, kReasonBroken,
                                        kReasonSomethingElse};
constexpr const char* kFinalDescription = "We hope you will start the habits back soon! See you soon.";

// Does nothing when there is no shell.
void quitApplication() {
  if (Shell* application = shell()) application->menuItem_Quit();
}

}  // namespace

void quittingConfirmVc::loadView() {
  auto root = makeRootWithHeader("quittingConfirmVc");

  lblDescription = makeLabel("lblDescription", ui::Rect(20, 206, 560, 50));
  root->addSubview(lblDescription);
  lblTimer = makeCentredLabel("lblTimer", ui::Rect(200, 150, 200, 44));
  root->addSubview(lblTimer);
  scrollView = ui::ScrollView::make(ui::Rect(20, 118, 560, 84));
  scrollView->setIdentifier("scrollView");
  // The text view starts at 0, 0 because it is the scroll view's document; the other frames here
  // are in the root's coordinates.
  textView = makeReasonTextView("textView", ui::Rect(0, 0, 560, 84),
                                weakly(this, &quittingConfirmVc::textDidChange));
  scrollView->setDocumentView(textView);
  root->addSubview(scrollView);
  lblTitleEmail = makeLabel("lblTitleEmail", ui::Rect(20, 88, 560, 22));
  root->addSubview(lblTitleEmail);
  textFieldEmail = makeEmailField("textFieldEmail", ui::Rect(20, 60, 560, 24));
  root->addSubview(textFieldEmail);
  btnQuit = makeReasonButton("btnQuit", ui::Rect(180, 10, 240, 40),
                             weakly(this, &quittingConfirmVc::btnQuitClicked));
  root->addSubview(btnQuit);

  // The typing or the waiting that a reason brings fits below: the pop-up never moves. The wait's
  // time and the typed reason take turns in one place.
  layOutOnScreen(*root, ColumnTop::roomForAll)->keepRoomForTallest({lblTimer.get(), scrollView.get()});
  setView(std::move(root));
}

// Each text falls back to a built-in one when the interface texts lack it. The translated titles
// go only into the pop-up; log lines and rows take the kReason constants, so they read the same in
// every language.
void quittingConfirmVc::viewDidLoad() {
  const nlohmann::json* quit = interfaceSection("quitInfo");
  const nlohmann::json* confirm = objectIn(quit, "quittingConfirmInfo");
  const nlohmann::json* drop[4];
  for (int i = 0; i < 4; ++i) drop[i] = objectIn(confirm, ("dropDown_" + std::to_string(i)).c_str());
  lblTitle->setStringValue(textIn(quit, "quittingTitle").value_or("Quitting.."));
  lblSubTitle->setStringValue(textIn(confirm, "subTitle").value_or("Can you share why you're quitting?"));
  lblTitleEmail->setStringValue(textIn(confirm, "emailTitle").value_or(kReasonEmailTitle));
  btnQuit->setTitle(textIn(confirm, "buttonQuitText").value_or("Quit"));
  dropDown_1_Description =
      textIn(drop[1], "description")
          .value_or("Uh oh! Hope everything is ok. Restoring access immediately and quitting app.");
  dropDown_2_Description =
      textIn(drop[2], "description")
          .value_or("Oh no! We're really sorry. Can you please let us know what happened?\uFE61");
  dropDown_2_FinalDescription = textIn(drop[2], "finalDescription").value_or(kFinalDescription);
  dropDown_3_Description =
      textIn(drop[3], "description")
          .value_or("Can you tell us why you want to stop getting habit + break notifications?\uFE61");
  dropDown_3_FinalDescription = textIn(drop[3], "finalDescription").value_or(kFinalDescription);
  allReasons.clear();
  for (int i = 0; i < 4; ++i) allReasons.push_back(textIn(drop[i], "title").value_or(kItemTitles[i]));
  // Emptied first, so that indices 0 to 3 still match the reasons if the pop-up already held
  // items.
  popUpBtnReasons->removeAllItems();
  popUpBtnReasons->addItems(allReasons);
}

// Three combinations are used: neither for the prompt, typing for reasons 2 and 3, waiting once
// the count runs. The description shows in the last two. Both true would put the timer on top of
// the text view, as their frames overlap.
void quittingConfirmVc::showStep(bool typing, bool waiting) {
  for (ui::View* v :
       {static_cast<ui::View*>(scrollView.get()), static_cast<ui::View*>(btnQuit.get()),
        static_cast<ui::View*>(lblTitleEmail.get()), static_cast<ui::View*>(textFieldEmail.get())})
    v->setHidden(!typing);
  lblTimer->setHidden(!waiting);
  lblDescription->setHidden(!typing && !waiting);
}

// Undoes what waitWith() locked. The typed texts are not emptied here but when reason 2 or 3 is
// chosen.
void quittingConfirmVc::resetData() {
  countDown.stop();
  underWay_ = false;
  popUpBtnReasons->setEnabled(true);
  popUpBtnReasons->selectItem(0);
  btnQuit->setEnabled(false);
  lblTimer->setStringValue(durationText(kQuitWaitSeconds, DurationForm::countDown));
  showStep(false, false);
}

void quittingConfirmVc::popUpBtnReasonsClicked(void*) {
  if (underWay_) return;
  switch (const int selected = popUpBtnReasons->indexOfSelectedItem()) {
    case 1:
      waitWith(dropDown_1_Description);
      break;
    case 2:
    case 3:
      // Runs on each choice of 2 or 3, so switching between them discards what was typed. Quit is
      // disabled along with the emptied text view and waits for textDidChange().
      showStep(true, false);
      textView->setString("");
      textFieldEmail->setStringValue("");
      btnQuit->setEnabled(false);
      lblDescription->setStringValue(selected == 2 ? dropDown_2_Description : dropDown_3_Description);
      break;
    default:
      resetData();
      break;
  }
}

// A change during the wait is ignored, or it would enable Quit again. A single space counts as
// text, since only emptiness is tested.
void quittingConfirmVc::textDidChange(ui::TextView& view) {
  if (&view != textView.get() || underWay_) return;
  btnQuit->setEnabled(!view.string().empty());
}

// A second press finds `underWay_` set and is dropped. The prompt and the emergency are refused
// too, as neither has a final description to show.
void quittingConfirmVc::btnQuitClicked(void*) {
  const int selected = popUpBtnReasons->indexOfSelectedItem();
  if (underWay_ || (selected != 2 && selected != 3)) return;
  waitWith(selected == 2 ? dropDown_2_FinalDescription : dropDown_3_FinalDescription);
}

void quittingConfirmVc::waitWith(const std::string& description) {
  // From here on the reason is fixed: one wait, one record, one quit.
  underWay_ = true;
  btnQuit->setEnabled(false);
  showStep(false, true);
  // The full time is written here so that the label does not show an old value before the first
  // tick.
  lblTimer->setStringValue(durationText(kQuitWaitSeconds, DurationForm::countDown));
  lblDescription->setStringValue(description);
  popUpBtnReasons->setEnabled(false);
  startTimer();
}

void quittingConfirmVc::startTimer() {
  countDown.start(
      kQuitWaitSeconds,
      [this](int64_t remaining) {
        lblTimer->setStringValue(durationText(remaining, DurationForm::countDown));
      },
      [this] { endOfWait(); });
}

// For index 0 nothing is recorded and the app does not quit.
void quittingConfirmVc::endOfWait() {
  const int reason = popUpBtnReasons->indexOfSelectedItem();
  // What is still open is written before the quit's own row.
  if (Shell* application = shell(); application && reason >= 1 && reason <= 3)
    application->recordWhatIsOpen();
  switch (reason) {
    case 1:
      addLog(std::string("App Quit - ") + kReasonEmergency);
      addEntryInCsv({.logType = "Quit", .abortReason = kReasonEmergency});
      quitApplication();
      break;
    case 2:
      addLog(std::string("App Quit - ") + kReasonBroken);
      // Quitting waits for the post's callback, since quitting at once could cut the post off. The
      // callback hands over to the main queue, where the shell is used, and captures nothing of
      // this screen.
      getQuitJsonToUpload(
          textFieldEmail->stringValue(), textView->string(), kReasonBroken,
          [](const nlohmann::json&) { os::DispatchQueue::main().async([] { quitApplication(); }); });
      break;
    case 3:
      addLog(std::string("App Quit - ") + kReasonSomethingElse);
      addEntryInCsv({.logType = "Quit", .abortReason = kReasonSomethingElse, .feedback = textView->string()});
      quitApplication();
      break;
    default:
      break;
  }
}

}  // namespace app
