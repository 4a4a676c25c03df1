/*
 * Builds the night screen and runs it as a loop: a click, an appearance or the end of a count-down
 * becomes an event for steps.handle, and render carries out the effect that comes back. The
 * methods that change the views decide nothing about the step themselves. One count-down object
 * serves both the reflection and the unlocking delay, so the current step gives its end a meaning.
 * The outlets are filled in loadView and have to exist before an effect is rendered.
 */
#include "app/leaving/shutOffTimeVc.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/controls/bind_action.h"
#include "app/controls/screen_layout.h"
#include "app/controls/view_extensions.h"
#include "app/leaving/enterPasswordVc.h"
#include "app/leaving/reason_screen.h"
#include "app/routine/ViewController.h"
#include "app/routine/routine_runner.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/formatting.h"
#include "app/shared/interface_texts.h"
#include "app/shared/password_store.h"
#include "app/shared/state.h"
#include "app/shared/text_utils.h"
#include "app/shared/webhook.h"
#include "platform/os/runloop.h"

namespace app {

namespace {

constexpr double kWindDownTitleOffset = 80;

constexpr const char* kWindDownTitle = "Time to wind down";
constexpr const char* kGetAccessNow = "Get access now";
constexpr const char* kEmergencyTitle = "Emergency?";
constexpr const char* kEmergencySubTitle =
    "Are you sure you want to do this? Using your computer late at night could mess up your sleep. Please "
    "take 30 "
    "seconds to reflect on whether this is really an emergency or whether it can wait.";
constexpr const char* kShareFeedback = "Feel free to write an explanation here:";
constexpr const char* kCancel = "Cancel";
constexpr const char* kUnlock = "Unlock";
constexpr const char* kUnlockingIn = "Unlocking in";
constexpr const char* kThreeLines = "\n\n\n";

// Every placeholder of the night's two times replaced, the shut-off time's first.
std::string withTimes(const std::string& text) {
  // Both times are read at each call, so a text shows the times that hold when it is rendered.
  // With 22:30 and 07:00, "<SHUTOFFTIME> to <STARTTIME>" becomes "22:30 to 07:00"; a text without
  // placeholders comes back unchanged.
  return replacingOccurrences(replacingOccurrences(text, "<SHUTOFFTIME>", shutOffClockText(shutOffTime)),
                              "<STARTTIME>", shutOffClockText(startTime));
}

// The fallback when the section has no "subTitle". The times are joined in directly, so it needs
// no pass through withTimes.
std::string windDownText() {
  return "You told me you wanted to stay off your computer from " + shutOffClockText(shutOffTime) + " to " +
         shutOffClockText(startTime) +
         ". Enjoy your evening and sleep well. Look forward to helping you with your morning routine "
         "tomorrow.";
}

// The section's two strings are used only as a pair. If either is missing, the built-in text
// replaces both, so the label does not mix the two sources.
std::string unlockingText() {
  const nlohmann::json* done = objectIn(interfaceSection("shutOffTimeInfo"), "shutOffAbortDoneInfo");
  std::optional<std::string> subTitle = textIn(done, "subTitle");
  std::optional<std::string> unlocking = textIn(done, "unlockingText");
  if (subTitle && unlocking) return withTimes(*subTitle) + kThreeLines + withTimes(*unlocking);
  return "Sorry to hear that something bad has happened and you absolutely need to use your computer late at "
         "night. We\u2019re unlocking your machine now. Your morning routine will still activate at " +
         shutOffClockText(startTime) + ". Hope you\u2019re able to catch up on sleep during the day." +
         kThreeLines + kUnlockingIn;
}

// The title starts empty because the show methods set it according to the step.
std::shared_ptr<ui::Button> button(const char* identifier, ui::Rect frame) {
  auto b = ui::Button::make("");
  b->setIdentifier(identifier);
  b->setFrame(frame);
  return b;
}

}  // namespace

void shutOffTimeVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("shutOffTimeVc");

  // Design frames, top to bottom: the column keeps their order.
  imgViewGif = std::make_shared<ui::ImageView>(ui::Rect(200, 400, 80, 80));
  imgViewGif->setIdentifier("imgViewGif");
  root->addSubview(imgViewGif);
  lblTitle = makeCentredLabel("lblTitle", ui::Rect(20, 350, 440, 40));
  root->addSubview(lblTitle);
  lblSubTitle = makeCentredLabel("lblSubTitle", ui::Rect(20, 270, 440, 72));
  root->addSubview(lblSubTitle);
  lbltimer = makeCentredLabel("lbltimer", ui::Rect(170, 220, 140, 44));
  root->addSubview(lbltimer);
  lbl2 = makeCentredLabel("lbl2", ui::Rect(20, 190, 440, 24));
  root->addSubview(lbl2);

  scrollView = ui::ScrollView::make(ui::Rect(20, 70, 440, 112));
  scrollView->setIdentifier("scrollView");
  textView = makeReasonTextView("textView", ui::Rect(0, 0, 440, 112), {});
  scrollView->setDocumentView(textView);
  root->addSubview(scrollView);

  btnUnlock = button("btnUnlock", ui::Rect(140, 16, 200, 40));
  bindAction(*btnUnlock, this, &shutOffTimeVc::btnUnlockClicked);
  root->addSubview(btnUnlock);
  btnGetAccessNow = button("btnGetAccessNow", ui::Rect(140, 10, 200, 40));
  bindAction(*btnGetAccessNow, this, &shutOffTimeVc::btnGetAccessNowClicked);
  root->addSubview(btnGetAccessNow);

  // Called once root holds all its views; the column it returns is needed for the reserved room
  // and the title constraint below.
  std::shared_ptr<ScreenColumn> column = layOutOnScreen(*root, ColumnTop::kept);
  // Never shown together; the count-down's place stays when it goes, so the explanation being
  // typed below it does not move.
  column->keepRoomForTallest({lbltimer.get(), btnGetAccessNow.get()});
  // Kept, never activated: the column centres the title block itself.
  titleCenter = ui::Constraint::make(*lblTitle, ui::LayoutAttribute::centerY, column.get(),
                                     ui::LayoutAttribute::centerY, kWindDownTitleOffset);
  titleCenter->identifier = "titleCenter";
  setView(std::move(root));
}

// Each appearance starts again at step 0, whatever step the screen was in when it was last left.
void shutOffTimeVc::viewWillAppear() { resetView(); }

// Without the stop, a count-down could end after the screen has gone and still offer or carry out
// the unlock. The step is left as it is, because the next appearance resets it.
void shutOffTimeVc::viewWillDisappear() { countDown.stop(); }

void shutOffTimeVc::resetView() { render(steps.handle(ShutOffEvent::shown)); }

// The password store is asked at the click and the answer passed in, which keeps ShutOffSteps free
// of it. A password set or removed while the wind-down view is showing therefore counts.
void shutOffTimeVc::btnGetAccessNowClicked(void*) {
  render(steps.handle(ShutOffEvent::getAccessNow, isPasswordSet()));
}

// Has an effect only in step 0. A second call during the reflection gives none, so the 30 seconds
// do not start again.
void shutOffTimeVc::getAccessNowClicked() { render(steps.handle(ShutOffEvent::accessGranted)); }

// The same button is Cancel in step 1 and Unlock in step 2; the step decides which one a click
// means, not the title.
void shutOffTimeVc::btnUnlockClicked(void*) { render(steps.handle(ShutOffEvent::unlockButton)); }

// Shared by the 30-second and the 5-second count-down. Both ends send the same event: in step 1 it
// leads to offerUnlock, in step 2 after the press to the unlock. The label is shown again here
// because offerUnlock hides it between the two runs.
void shutOffTimeVc::startTimer(int64_t duration) {
  lbltimer->setHidden(false);
  countDown.start(
      duration,
      [this](int64_t remaining) {
        lbltimer->setStringValue(durationText(remaining, DurationForm::countDown));
      },
      [this] { render(steps.handle(ShutOffEvent::countDownEnded)); });
}

// The one place where effects reach the views. view() is asked for first because the cases below
// use outlets that loadView creates. An effect added to the enum needs its own case here, or it
// passes through without doing anything.
void shutOffTimeVc::render(ShutOffEffect effect) {
  (void)view();
  switch (effect) {
    case ShutOffEffect::none:
      return;
    case ShutOffEffect::windDownView:
      return showWindDown();
    case ShutOffEffect::passwordGate:
      // The wind-down view stays beneath the gate, which calls getAccessNowClicked() when satisfied.
      layGateOverBlockingWindow();
      return;
    case ShutOffEffect::emergencyView:
      return showEmergency();
    case ShutOffEffect::relock:
      return relock();
    case ShutOffEffect::offerUnlock:
      return offerUnlock();
    case ShutOffEffect::unlocking:
      return startUnlocking();
    case ShutOffEffect::unlock:
      // The blocking window's controller does the actual unlocking; when there is none, the effect
      // ends here.
      if (auto vc = mainViewControllerObj()) vc->emergencyStartDone();
      return;
  }
}

// Can follow any other view, so it sets the visibility of each part that the emergency and
// unlocking views change instead of relying on the state after loadView.
void shutOffTimeVc::showWindDown() {
  titleCenter->setConstant(kWindDownTitleOffset);
  // Without an image it takes no room in the column.
  imgViewGif->setHidden(kIsReducedMotion);
  if (kIsReducedMotion) {
    imgViewGif->setImage(std::nullopt);
  } else {
    imgViewGif->setImage(ui::Image::named("Yawn_small", true));
    imgViewGif->setAnimates(true);
  }
  const nlohmann::json* info = interfaceSection("shutOffTimeInfo");
  lblTitle->setStringValue(withTimes(textIn(info, "title").value_or(kWindDownTitle)));
  // Only the section's string goes through withTimes, as windDownText already contains the times.
  lblSubTitle->setStringValue(textIn(info, "subTitle") ? withTimes(*textIn(info, "subTitle"))
                                                       : windDownText());
  btnGetAccessNow->setTitle(textIn(info, "buttonAbortText").value_or(kGetAccessNow));
  lbl2->setHidden(true);
  scrollView->setHidden(true);
  btnUnlock->setHidden(true);
  lbltimer->setHidden(true);
  btnGetAccessNow->setHidden(false);
}

// Turns the wind-down view into the emergency view and starts the reflection. The step is already
// 1 when this runs, so a click on the button counts as Cancel from the start.
void shutOffTimeVc::showEmergency() {
  titleCenter->setConstant(0);
  btnGetAccessNow->setHidden(true);
  scrollView->setHidden(false);
  lbl2->setHidden(false);
  lbltimer->setHidden(false);
  btnUnlock->setHidden(false);
  // startUnlocking disables the button and showWindDown only hides it, so after an earlier unlock
  // it would otherwise come back visible but dead.
  btnUnlock->setEnabled(true);
  const nlohmann::json* abort = objectIn(interfaceSection("shutOffTimeInfo"), "shutOffAbortInfo");
  lblTitle->setStringValue(withTimes(textIn(abort, "title").value_or(kEmergencyTitle)));
  lblSubTitle->setStringValue(withTimes(textIn(abort, "subTitle").value_or(kEmergencySubTitle)));
  lbl2->setStringValue(withTimes(textIn(abort, "shareFeedbackText").value_or(kShareFeedback)));
  // The choice depends on whether the "shutOffAbortInfo" object exists, not on a string inside it,
  // unlike the other texts here.
  btnUnlock->setTitle(abort ? buttonCancelText : kCancel);
  imgViewGif->setImage(std::nullopt);
  imgViewGif->setHidden(true);
  startTimer(kShutOffReflectionSeconds);
}

// The step is already back at 0 when this runs, so an end of the reflection that still arrived
// would give no effect. Stopping the count-down also keeps late ticks from writing to the label.
void shutOffTimeVc::relock() {
  // First, so that a tick or an end already on its way comes to nothing.
  countDown.stop();
  enterState(CURRENTSTATE::_NOTHING_);
  if (auto vc = mainViewControllerObj()) vc->shutOffMac();
}

// Changes only the button's title and the timer label. The explanation field stays visible and
// keeps what has been typed, since it is not read until Unlock is pressed.
void shutOffTimeVc::offerUnlock() {
  const nlohmann::json* abort = objectIn(interfaceSection("shutOffTimeInfo"), "shutOffAbortInfo");
  btnUnlock->setTitle(textIn(abort, "buttonUnlockText").value_or(kUnlock));
  lbltimer->setHidden(true);
}

// Runs at most once per attempt, because ShutOffSteps gives this effect only for the first press
// in step 2. The explanation is read from the text view here, after its scroll view is hidden,
// which does not alter the text.
void shutOffTimeVc::startUnlocking() {
  // Gone at the press: one post per unlock.
  btnUnlock->setEnabled(false);
  btnUnlock->setHidden(true);
  scrollView->setHidden(true);
  titleCenter->setConstant(0);
  // The unlock does not wait for the post; its outcome is ignored.
  getAbortJsonToUpload(std::string(), textView->string(), kShutdownSkippedReason,
                       [](const nlohmann::json&) { os::DispatchQueue::main().async([] {}); });
  lblSubTitle->setStringValue(unlockingText());
  lbl2->setStringValue("");
  // The step is still 2 during these five seconds; with the press recorded, the end of this run
  // gives the unlock effect.
  startTimer(kShutOffUnlockingSeconds);
}

// The function-local static gives the same object at each call, so its address stays valid for the
// window that is handed it. screen() fetches the controller only when asked, so making the
// hand-over does not create the screen.
ScreenHandOver& shutOffHandOver() {
  struct ShutOff : ScreenHandOver {
    std::shared_ptr<ui::ViewController> screen() override { return shutOffTimeVcObj(); }
  };
  static ShutOff shutOff;
  return shutOff;
}

}  // namespace app
