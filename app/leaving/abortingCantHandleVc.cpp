/*
 * Collects feedback at the end of an abort over habits that were too hard, with one set of
 * controls serving two outcomes. The views are built once; resetView() then fills in the wording
 * for the form that isViewStartingSmall selects, and typing enables the button. The flag must be
 * set before resetView() and left alone afterwards, because btnMainClicked() reads it again to
 * choose between relaunching and the abort-done screen. Both outcomes write their statistics row
 * before moving on.
 */
#include "app/leaving/abortingCantHandleVc.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/controls/bind_action.h"
#include "app/controls/screen_layout.h"
#include "app/controls/view_extensions.h"
#include "app/leaving/abortDoneVc.h"
#include "app/leaving/abort_road.h"
#include "app/shared/formatting.h"
#include "app/shared/interface_texts.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "platform/os/host.h"
#include "platform/ui/backend.h"

namespace app {

namespace {

// Built-in wording for the reset, used when the interface texts do not supply their own.
// kRemovedText is added after a space when habits were also dropped.
constexpr const char* kResetText =
    "We\u2019ve reset your habits and break activities for you. They\u2019re now each only 30 seconds long "
    "which "
    "should make it more manageable.";
constexpr const char* kRemovedText =
    "We removed a few activities so that the total morning routine is 5 minutes long";
// These two serve as the button's fallback title and as the reason in the statistics row. The row
// keeps this wording even when the interface texts give the button another title.
constexpr const char* kStartSmallReason = "Start shortened routine";
constexpr const char* kGiveUpReason = "Deactivate routine + breaks";

}  // namespace

// Places the controls by hand with y growing upwards: the title is at 336 and the button at 0. The
// frames reach beyond the 480 by 270 root, so the view relies on layOutOnScreen(), called once all
// the subviews are in.
void abortingCantHandleVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("abortingCantHandleVc");
  imgViewGif = std::make_shared<ui::ImageView>(ui::Rect(270, 380, 60, 60));
  imgViewGif->setIdentifier("imgViewGif");
  root->addSubview(imgViewGif);
  lblTitle = makeCentredLabel("lblTitle", ui::Rect(20, 336, 560, 40));
  root->addSubview(lblTitle);
  lblSubtitle = makeCentredLabel("lblSubtitle", ui::Rect(20, 304, 560, 28));
  root->addSubview(lblSubtitle);
  lblDescription = makeCentredLabel("lblDescription", ui::Rect(20, 240, 560, 60));
  root->addSubview(lblDescription);
  lblDescription2 = makeCentredLabel("lblDescription2", ui::Rect(20, 210, 560, 26));
  root->addSubview(lblDescription2);
  lblDescription3 = makeLabel("lblDescription3", ui::Rect(20, 182, 560, 24));
  root->addSubview(lblDescription3);
  textViewFeedback = ui::TextView::make();
  textViewFeedback->setIdentifier("textViewFeedback");
  textViewFeedback->setFrame(ui::Rect(20, 106, 560, 72));
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  // The controller owns the text view, so a callback holding the controller strongly would keep
  // both alive in a cycle.
  textViewFeedback->textDidChange = weakly(this, &abortingCantHandleVc::textDidChange);
  root->addSubview(textViewFeedback);
  lblTitleEmail = makeLabel("lblTitleEmail", ui::Rect(20, 78, 560, 22));
  root->addSubview(lblTitleEmail);
  textFieldEmail = ui::TextField::field();
  textFieldEmail->setIdentifier("textFieldEmail");
  textFieldEmail->setFrame(ui::Rect(20, 50, 560, 24));
  root->addSubview(textFieldEmail);
  btnMain = ui::Button::make("");
  btnMain->setIdentifier("btnMain");
  btnMain->setFrame(ui::Rect(180, 0, 240, 40));
  bindAction(*btnMain, this, &abortingCantHandleVc::btnMainClicked);
  root->addSubview(btnMain);
  layOutOnScreen(*root, ColumnTop::kept);
  setView(std::move(root));
}

// Sets just the two texts that are the same in both forms; the rest waits for resetView(), which
// can run again on a view already loaded.
void abortingCantHandleVc::viewDidLoad() {
  const nlohmann::json* abort = interfaceSection("abortInfo");
  lblTitle->setStringValue(textIn(abort, "abortingTitle").value_or("Aborting.."));
  const nlohmann::json* drop = objectIn(objectIn(abort, "abortingConfirmInfo"), "dropDown_3");
  lblTitleEmail->setStringValue(textIn(drop, "emailTitle").value_or("Your Email (if you want us to reply):"));
}

void abortingCantHandleVc::viewWillAppear() { showCryingMascot(*imgViewGif); }

// Builds each text in layers: the built-in wording first, then the interface text if there is one,
// and a failure last of all. The labels are written only at the end, so a later layer fully
// replaces an earlier one.
void abortingCantHandleVc::resetView(bool isAnyHabitRemoved, const std::string& failure) {
  textViewFeedback->setString("");
  textFieldEmail->setStringValue("");
  // Matches the emptied text view, so feedback left from an earlier showing cannot leave the
  // button enabled.
  btnMain->setEnabled(false);
  const bool small = isViewStartingSmall;
  std::string subtitle = small ? "Starting small.." : "Giving up on your morning routine";
  std::string description =
      small ? (isAnyHabitRemoved ? std::string(kResetText) + " " + kRemovedText : kResetText)
            : "No problems. You\u2019re in control.";
  std::string settingsHint = small ? "You can alter your settings later from the top toolbar icon <icon>"
                                   : "Feel free to reactivate Quorvel from top toolbar icon <icon>";
  std::string feedback = small ? "Can you share some feedback about why your habits were too hard?\uFE61"
                               : "Can you share feedback about the app?\uFE61";
  std::string button = small ? kStartSmallReason : kGiveUpReason;
  const nlohmann::json* drop =
      objectIn(objectIn(interfaceSection("abortInfo"), "abortingConfirmInfo"), "dropDown_3");
  const nlohmann::json* form = objectIn(drop, small ? "startSmallInfo" : "givingUpInfo");
  if (auto t = textIn(form, "subTitle")) subtitle = *t;
  // The starting-small description is replaced as a whole or not at all. If a habit was removed
  // and the interface texts hold activityResetText but no activityRemovedText, both built-in
  // sentences stay, so the two sources are never mixed.
  if (!small) {
    if (auto t = textIn(form, "description")) description = *t;
  } else if (auto reset = textIn(form, "activityResetText")) {
    if (!isAnyHabitRemoved) {
      description = *reset;
    } else if (auto removed = textIn(form, "activityRemovedText")) {
      description = *reset + " " + *removed;
    }
  }
  // Where the desktop shows no status item, its icon is no way back: a second start is.
  const bool iconShows = ui::backend().statusItemsShow();
  if (!iconShows)
    settingsHint = small
                       ? "You can alter your settings later: start Quorvel again from your applications and "
                         "its preferences open."
                       : "Feel free to reactivate Quorvel: start it again from your applications.";
  // The supplied hint is taken only where the icon shows, as it may send the user to an icon that
  // is not there.
  if (auto t = textIn(form, "changeSettingsText"); t && iconShows) settingsHint = *t;
  if (auto t = textIn(form, "shareFeedbackText")) feedback = *t;
  if (auto t = textIn(form, "buttonTitle")) button = *t;
  // Comes after the interface texts, or their description would cover the failure. The form flag
  // keeps it off the starting-small form.
  if (!failure.empty() && !small) description = failure;
  lblSubtitle->setStringValue(subtitle);
  lblDescription->setStringValue(description);
  // The hint can contain the <icon> mark, so it is set as attributed text while the other labels
  // take plain strings.
  lblDescription2->setAttributedStringValue(attechIconWithString(settingsHint));
  lblDescription3->setStringValue(feedback);
  btnMain->setTitle(button);
}

// Any non-empty text enables the button, even a single space, and deleting it all disables it
// again.
void abortingCantHandleVc::textDidChange(ui::TextView& view) {
  if (&view == textViewFeedback.get()) btnMain->setEnabled(!view.string().empty());
}

// Takes the row names from the state the abort left, since the current one is _ABORT_ by now.
void abortingCantHandleVc::btnMainClicked(void*) {
  const AbortRowNames names = abortRowNames(lastCurrentState);
  const std::string feedbackText = textViewFeedback->string();
  if (!isViewStartingSmall) {
    addEntryInCsv({.logType = names.logType,
                   .activity = names.activity,
                   .abortReason = kGiveUpReason,
                   .feedback = feedbackText});
    showAbortScreen(AbortScreen::done);
    return;
  }
  // The flag is stored before the relaunch so that the next start can find it. On any state but
  // the morning routine it is removed, or a value from an earlier abort would survive.
  os::UserDefaults& defaults = os::Host::current().defaults();
  if (lastCurrentState == CURRENTSTATE::_MORNING_HABIT_)
    defaults.set(kUserdefaultsShowPomodoroView, os::Value::boolean(true));
  else
    defaults.remove(kUserdefaultsShowPomodoroView);
  addEntryInCsv({.logType = names.logType,
                 .activity = names.activity,
                 .abortReason = kStartSmallReason,
                 .feedback = feedbackText});
  // Must come before the restart, which ends this process: the morning left here has to be
  // recorded as done first. The abort-done path needs no such call, as showAbortScreen() makes it
  // there.
  leaveMorningRoutineByAbort();
  if (Shell* d = shell()) d->quitAndRestartApp();
}

}  // namespace app
