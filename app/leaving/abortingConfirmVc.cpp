/*
 * Asks why the user is aborting and carries out the chosen reason. The pop-up's index selects one
 * of four panels: an emergency that ends after a count-down, a broken app whose report is posted,
 * habits that are too hard, and a free-text reason. loadView() builds the controls, viewDidLoad()
 * fills in the texts, and resetData() must run at each showing to clear what the last one left.
 * Panel actions end in endAbortForEmergency() or showAbortScreen(). postInFlight_ and showing_ tie
 * a late reply to the showing that sent it.
 */
#include "app/leaving/abortingConfirmVc.h"

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "app/controls/bind_action.h"
#include "app/controls/screen_layout.h"
#include "app/controls/view_extensions.h"
#include "app/leaving/abortDoneVc.h"
#include "app/leaving/abort_road.h"
#include "app/leaving/reason_screen.h"
#include "app/leaving/shortened_routine.h"
#include "app/shared/formatting.h"
#include "app/shared/interface_texts.h"
#include "app/shared/webhook.h"
#include "platform/os/host.h"

namespace app {

namespace {

// Fallback texts for one entry of the pop-up. The description is null for the opening entry, which
// has no panel, so it must not be put into a label.
struct ReasonItem {
  const char* title;
  const char* description;
};
// The position is the link between all parts: entry 3 here is pop-up index 3, the dropDown_3
// section of the interface texts and case 3 in popUpBtnReasonsClicked(). Moving an entry means
// changing all of them together.
const ReasonItem kItems[5] = {
    {"Select a reason", nullptr},
    {kReasonEmergency,
     "Uh oh! Hope everything is ok. Restoring access immediately and cancelling habits for next 4 hours.. "
     "Your "
     "normal routine will resume after that."},
    {kReasonBroken,
     "Oh no! We're really sorry. We'll deactivate all popups. Can you please let us know what "
     "happened?\uFE61"},
    {"My habits are too hard - I can't handle them",
     "Ah understandable. Would you like to reset your habits to be 30 seconds each and max 5 minutes? A "
     "short "
     "morning routine is better than nothing. You can build from there."},
    {kReasonSomethingElse, "Can you tell us why you want to stop getting habit + break notifications?\uFE61"},
};

// All panels get the same frame, as they take turns in one place.
std::shared_ptr<ui::Box> panel(const char* identifier) {
  auto box = std::make_shared<ui::Box>(ui::Rect(20, 10, 560, 244));
  box->setIdentifier(identifier);
  return box;
}

}  // namespace

void abortingConfirmVc::loadView() {
  auto root = makeRootWithHeader("abortingConfirmVc");
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  // Gives an empty pointer once the controller is gone, so a caller must test it before use. The
  // buttons belong to the controller, and a strong capture would keep it alive through them.
  auto self = [weak] { return std::static_pointer_cast<abortingConfirmVc>(weak.lock()); };

  boxEmergency = panel("boxEmergency");
  lblDescriptionFirstBox = makeLabel("lblDescriptionFirstBox", ui::Rect(10, 130, 540, 90));
  boxEmergency->addSubview(lblDescriptionFirstBox);
  lblTimerEmergency = makeLabel("lblTimerEmergency", ui::Rect(200, 70, 160, 44));
  lblTimerEmergency->setAlignment(ui::TextAlignment::center);
  boxEmergency->addSubview(lblTimerEmergency);
  root->addSubview(boxEmergency);

  // Builds the two panels that have a text, an email field and a button, writing each control into
  // the member passed by reference. Capturing by reference works because the lambda is only called
  // within loadView().
  auto typedPanel = [&](const char* box, std::shared_ptr<ui::Box>& into, const char* description,
                        std::shared_ptr<ui::TextField>& descriptionLabel, const char* text,
                        std::shared_ptr<ui::TextView>& textViewOut, const char* emailTitle,
                        std::shared_ptr<ui::TextField>& emailTitleLabel, const char* email,
                        std::shared_ptr<ui::TextField>& emailOut, const char* buttonName,
                        std::shared_ptr<ui::Button>& buttonOut,
                        std::function<void(abortingConfirmVc&)> action) {
    into = panel(box);
    descriptionLabel = makeLabel(description, ui::Rect(10, 196, 540, 44));
    into->addSubview(descriptionLabel);
    textViewOut =
        makeReasonTextView(text, ui::Rect(10, 108, 540, 84), weakly(this, &abortingConfirmVc::textDidChange));
    into->addSubview(textViewOut);
    emailTitleLabel = makeLabel(emailTitle, ui::Rect(10, 78, 540, 22));
    into->addSubview(emailTitleLabel);
    emailOut = makeEmailField(email, ui::Rect(10, 50, 540, 24));
    into->addSubview(emailOut);
    // This closure outlives loadView(), so it copies self and takes over the action instead of
    // referring to locals.
    buttonOut = makeReasonButton(buttonName, ui::Rect(160, 0, 240, 40), [self, action = std::move(action)] {
      if (auto s = self()) action(*s);
    });
    into->addSubview(buttonOut);
    root->addSubview(into);
  };
  typedPanel("boxAppBroken", boxAppBroken, "lblDescriptionSecondBox", lblDescriptionSecondBox,
             "textViewAppBroken", textViewAppBroken, "lblTitleEmailSecondBox", lblTitleEmailSecondBox,
             "textFieldEmailAppBroken", textFieldEmailAppBroken, "btnDeactivateAppBroken",
             btnDeactivateAppBroken, [](abortingConfirmVc& s) { s.btnDeactivateAppBrokenClicked(); });

  // Built by hand because it has two buttons and no text to type, which typedPanel() does not
  // cover.
  boxHabitsHard = panel("boxHabitsHard");
  lblDescriptionThirdBox = makeLabel("lblDescriptionThirdBox", ui::Rect(10, 140, 540, 90));
  boxHabitsHard->addSubview(lblDescriptionThirdBox);
  btnStartSmall_boxHabit = makeReasonButton("btnStartSmall_boxHabit", ui::Rect(30, 60, 240, 54),
                                            weakly(this, &abortingConfirmVc::btnStartSmallClicked));
  boxHabitsHard->addSubview(btnStartSmall_boxHabit);
  btnDontWantRoutine_boxHabit =
      makeReasonButton("btnDontWantRoutine_boxHabit", ui::Rect(290, 60, 240, 54),
                       weakly(this, &abortingConfirmVc::btnDontWantRoutine_boxHabitClicked));
  boxHabitsHard->addSubview(btnDontWantRoutine_boxHabit);
  root->addSubview(boxHabitsHard);

  typedPanel("boxSomethingElse", boxSomethingElse, "lblDescriptionFourthBox", lblDescriptionFourthBox,
             "textViewSomethingElse", textViewSomethingElse, "lblTitleEmailFourthBox", lblTitleEmailFourthBox,
             "textFieldEmail_SomethingELse", textFieldEmail_SomethingELse, "btnDeactivate_boxSomethingElse",
             btnDeactivate_boxSomethingElse,
             [](abortingConfirmVc& s) { s.btnDeactivate_boxSomethingElseClicked(); });

  // One reason's panel at a time, in the room of the tallest: the pop-up above never moves.
  layOutOnScreen(*root, ColumnTop::kept)
      ->keepRoomForTallest(
          {boxEmergency.get(), boxAppBroken.get(), boxHabitsHard.get(), boxSomethingElse.get()});
  setView(std::move(root));
}

// Each text comes from the interface texts, with a built-in one where an entry is missing, so a
// partly filled section still gives a complete screen.
void abortingConfirmVc::viewDidLoad() {
  const nlohmann::json* abort = interfaceSection("abortInfo");
  const nlohmann::json* confirm = objectIn(abort, "abortingConfirmInfo");
  const nlohmann::json* drop[5];
  for (int i = 0; i < 5; ++i) drop[i] = objectIn(confirm, ("dropDown_" + std::to_string(i)).c_str());
  lblTitle->setStringValue(textIn(abort, "abortingTitle").value_or("Aborting.."));
  lblSubTitle->setStringValue(textIn(confirm, "subTitle").value_or("Can you share why you're aborting?"));
  // Emptied first so that a second load does not list the reasons twice; the same holds for the
  // pop-up's items below.
  allReasons.clear();
  // Pushed in index order, the placeholder included, which keeps the pop-up's indices equal to
  // those of kItems.
  for (int i = 0; i < 5; ++i) allReasons.push_back(textIn(drop[i], "title").value_or(kItems[i].title));
  lblDescriptionFirstBox->setStringValue(textIn(drop[1], "description").value_or(kItems[1].description));
  lblDescriptionSecondBox->setStringValue(textIn(drop[2], "description").value_or(kItems[2].description));
  lblTitleEmailSecondBox->setStringValue(textIn(drop[2], "emailTitle").value_or(kReasonEmailTitle));
  btnDeactivateAppBroken->setTitle(
      textIn(drop[2], "buttonDeactivateText").value_or("Deactivate habit popups"));
  lblDescriptionThirdBox->setStringValue(textIn(drop[3], "description").value_or(kItems[3].description));
  btnStartSmall_boxHabit->setTitle(
      textIn(drop[3], "buttonStartSmallText").value_or("Yeah - I'll start small"));
  btnDontWantRoutine_boxHabit->setTitle(
      textIn(drop[3], "buttonDontWantText").value_or("NO I don't want a \nmorning routine at all!"));
  lblDescriptionFourthBox->setStringValue(textIn(drop[4], "description").value_or(kItems[4].description));
  lblTitleEmailFourthBox->setStringValue(textIn(drop[4], "emailTitle").value_or(kReasonEmailTitle));
  btnDeactivate_boxSomethingElse->setTitle(
      textIn(drop[4], "buttonDeactivateText").value_or("Deactivate routine + breaks"));
  popUpBtnReasons->removeAllItems();
  popUpBtnReasons->addItems(allReasons);
}

// Leaving the screen ends the emergency wait, or the count would run on and deactivate the app
// after the user had moved elsewhere.
void abortingConfirmVc::viewWillDisappear() { countDown.stop(); }

// Compares addresses, so exactly the given panel stays visible; null matches none and hides all
// four.
void abortingConfirmVc::showPanel(ui::Box* shown) {
  for (ui::Box* box : {boxEmergency.get(), boxAppBroken.get(), boxHabitsHard.get(), boxSomethingElse.get()})
    box->setHidden(box != shown);
}

// Prepares the screen for a new showing. The typed fields are not cleared here but when their
// reason is picked.
void abortingConfirmVc::resetData() {
  countDown.stop();
  postInFlight_ = false;
  // Makes replies to earlier posts stale. A post sent at showing 3 carries 3; after this step the
  // count is 4, so its reply no longer matches and changes nothing.
  ++showing_;
  showPanel(nullptr);
  // The emergency and the broken-app post both switch the pop-up off, so a new showing has to
  // switch it on again.
  popUpBtnReasons->setEnabled(true);
  popUpBtnReasons->selectItem(0);
  btnDeactivateAppBroken->setEnabled(false);
  lblTimerEmergency->setStringValue(durationText(kEmergencyWaitSeconds, DurationForm::countDown));
}

void abortingConfirmVc::popUpBtnReasonsClicked(void*) {
  switch (popUpBtnReasons->indexOfSelectedItem()) {
    // The full wait is written before the panel appears, so no old figure shows before the first
    // tick. The pop-up is then locked, so another reason cannot be picked while the count runs.
    case 1:
      lblTimerEmergency->setStringValue(durationText(kEmergencyWaitSeconds, DurationForm::countDown));
      showPanel(boxEmergency.get());
      popUpBtnReasons->setEnabled(false);
      startTimer();
      break;
    // Picking this reason empties its fields, so text typed before switching to another reason is
    // gone on return, and the button goes off to match.
    case 2:
      showPanel(boxAppBroken.get());
      textViewAppBroken->setString("");
      btnDeactivateAppBroken->setEnabled(false);
      textFieldEmailAppBroken->setStringValue("");
      break;
    // Nothing is cleared or disabled, as both buttons here work without typed text.
    case 3:
      showPanel(boxHabitsHard.get());
      break;
    case 4:
      showPanel(boxSomethingElse.get());
      textViewSomethingElse->setString("");
      btnDeactivate_boxSomethingElse->setEnabled(false);
      textFieldEmail_SomethingELse->setStringValue("");
      break;
    // Covers the placeholder at index 0 and any index without a case, such as no selection.
    default:
      showPanel(nullptr);
      break;
  }
}

// Serves both text views, and a change counts only for the panel now selected. While a post is
// under way, further typing cannot enable the broken-app button again.
void abortingConfirmVc::textDidChange(ui::TextView& view) {
  const int selected = popUpBtnReasons->indexOfSelectedItem();
  if (&view == textViewAppBroken.get() && selected == 2 && !postInFlight_)
    btnDeactivateAppBroken->setEnabled(!view.string().empty());
  else if (&view == textViewSomethingElse.get() && selected == 4)
    btnDeactivate_boxSomethingElse->setEnabled(!view.string().empty());
}

// The working day is noted before the count starts, so that the end can compare against it. If a
// new working day has begun in the meantime, the count runs out without deactivating anything.
void abortingConfirmVc::startTimer() {
  wait_.began();
  countDown.start(
      kEmergencyWaitSeconds,
      [this](int64_t remaining) {
        lblTimerEmergency->setStringValue(durationText(remaining, DurationForm::countDown));
      },
      [this] {
        if (wait_.stillHolds()) endAbortForEmergency();
      });
}

// The statistics row is not written here: the texts and the reason go to getAbortJsonToUpload(),
// and the abort-done screen waits for its reply.
void abortingConfirmVc::btnDeactivateAppBrokenClicked(void*) {
  // A second press while the first post is pending would send the report twice.
  if (postInFlight_) return;
  // From the press the reason is fixed: one post, one abort-done screen.
  postInFlight_ = true;
  btnDeactivateAppBroken->setEnabled(false);
  popUpBtnReasons->setEnabled(false);
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  // The callback holds the controller weakly and copies the showing's number, since the screen may
  // be reset or gone when the reply comes. The reply's content is not read; its arrival is what
  // moves on. The screen change is queued on the main queue, where this UI has to be touched.
  getAbortJsonToUpload(textFieldEmailAppBroken->stringValue(), textViewAppBroken->string(), kReasonBroken,
                       [weak, sent = showing_](const nlohmann::json&) {
                         os::DispatchQueue::main().async([weak, sent] {
                           auto self = std::static_pointer_cast<abortingConfirmVc>(weak.lock());
                           // Only onto the showing that sent it: the night may have taken its place.
                           if (self && self->postInFlight_ && self->showing_ == sent && self->isAppeared())
                             showAbortScreen(AbortScreen::done);
                         });
                       });
}

// The stored routine is shortened at once, before any feedback is asked for; the next screen's
// button only writes the row and relaunches. A non-empty error makes showAbortScreen() open the
// giving-up form instead.
void abortingConfirmVc::btnStartSmallClicked(void*) {
  const ShortenedRoutine shortened = shortenStoredRoutine();
  showAbortScreen(AbortScreen::startSmall, shortened.anyHabitRemoved, shortened.error);
}

// Writes no row yet: the giving-up form does so with the feedback typed there.
void abortingConfirmVc::btnDontWantRoutine_boxHabitClicked(void*) { showAbortScreen(AbortScreen::givingUp); }

// The row is written here because the abort-done screen is shown without one. The text is read
// while this screen is still in place, and it goes into the row alone, with no post to wait for.
void abortingConfirmVc::btnDeactivate_boxSomethingElseClicked(void*) {
  writeAbortRow(kReasonSomethingElse, textViewSomethingElse->string());
  showAbortScreen(AbortScreen::done);
}

}  // namespace app
