/*
 * Asks for the password over another screen and chooses what follows by the window it stands in.
 * OK goes from btnOkClicked through an asynchronous check to answer, while Cancel and an accepted
 * reset end in closeHost. checking_ lets one check run at a time, and showing_, raised at each
 * appearance and disappearance, voids answers asked for by an earlier showing.
 * isCurrentViewInMainWindow picks the label or a sheet for errors. The host is worked out from the
 * view's current window, so it has to be read before the view is removed.
 */
#include "app/leaving/enterPasswordVc.h"

#include <memory>
#include <string>
#include <utility>

#include "app/controls/bind_action.h"
#include "app/controls/commonWindowController.h"
#include "app/controls/password_gate.h"
#include "app/controls/screen_layout.h"
#include "app/controls/view_extensions.h"
#include "app/leaving/abort_road.h"
#include "app/leaving/quitCountDownVc.h"
#include "app/leaving/shutOffTimeVc.h"
#include "app/routine/ViewController.h"
#include "app/routine/mainWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/interface_texts.h"
#include "app/shared/password_store.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "platform/os/host.h"
#include "platform/ui/alert.h"
#include "platform/ui/window.h"

namespace app {

namespace {

constexpr const char* kSection = "enterPasswordViewInfo";

// A text of the gate's section, else the built-in one; read at each use where the gate says so.
std::string gateText(const char* key, const char* builtIn) {
  return interfaceText(kSection, key).value_or(builtIn);
}

}  // namespace

void enterPasswordVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier(kPasswordGateViewName);
  // Opaque: nothing of the covered screen shows or takes a click through it, nor the focus or a key.
  setBackgroundcolor(*root, ui::Color::windowBackground());
  root->setBlocksViewsBehind(true);

  lblTitle = makeCentredLabel("lblTitle", ui::Rect(20, 222, 440, 52));
  root->addSubview(lblTitle);
  textFieldPassword = std::make_shared<ui::SecureTextField>();
  textFieldPassword->setIdentifier("textFieldPassword");
  textFieldPassword->setFrame(ui::Rect(100, 176, 280, 30));
  textFieldPassword->onTextChange = weakly(this, &enterPasswordVc::controlTextDidChange);
  root->addSubview(textFieldPassword);
  lblError = makeCentredLabel("lblError", ui::Rect(20, 120, 440, 48));
  lblError->textColor = ui::Color::systemRed();
  lblError->setHidden(true);
  root->addSubview(lblError);
  // Takes the cursorButton type so that the reset link and both buttons share one path for name,
  // frame, action and parent.
  auto place = [&](const std::shared_ptr<cursorButton>& button, const char* identifier, ui::Rect frame,
                   void (enterPasswordVc::*clicked)(void*)) {
    button->setIdentifier(identifier);
    button->setFrame(frame);
    bindAction(*button, this, clicked);
    root->addSubview(button);
  };
  btnResetPassword = underLineButton::make();
  place(btnResetPassword, "btnResetPassword", ui::Rect(140, 84, 200, 28),
        &enterPasswordVc::btnResetPasswordClicked);
  btnCancel = cursorButton::make();
  btnCancel->setKeyEquivalent("\x1b");
  place(btnCancel, "btnCancel", ui::Rect(100, 20, 130, 44), &enterPasswordVc::btnCancelClicked);
  btnOk = cursorButton::make();
  btnOk->setKeyEquivalent("\r");
  place(btnOk, "btnOk", ui::Rect(250, 20, 130, 44), &enterPasswordVc::btnOkClicked);

  // The error and the reset link come and go without moving the field.
  layOutOnScreen(*root, ColumnTop::kept);
  setView(std::move(root));
}

void enterPasswordVc::viewDidLoad() {
  lblTitle->setStringValue(gateText("title", "Please enter the password to continue"));
  textFieldPassword->setPlaceholderString(gateText("passwordPlaceholderText", "Password"));
  // Kept in a member because the link is given its title again whenever it is enabled or disabled.
  buttonResetPasswordText = gateText("buttonResetPasswordText", "Reset Password");
  btnResetPassword->setTitle(buttonResetPasswordText);
  btnOk->setTitle(buttonOkText);
  btnCancel->setTitle(buttonCancelText);
}

void enterPasswordVc::viewWillAppear() {
  ++showing_;
  // A check begun in an earlier showing has its answer dropped before it can reach endChecking, so
  // OK must be brought back here or it would stay disabled.
  endChecking();
  isCurrentViewInMainWindow = false;
  lblError->setHidden(true);
  lblError->setStringValue("");
  textFieldPassword->setStringValue("");
  btnResetPassword->setHidden(false);
  refreshResetLink();
  // Tests whether the blocking window is visible at all, not whether the gate stands in it, so a
  // gate in another window also hides its link and uses lblError meanwhile.
  if (isMainWindowLodded && isBlockingWindowVisible()) {
    btnResetPassword->setHidden(true);
    isCurrentViewInMainWindow = true;
  }
}

void enterPasswordVc::viewDidAppear() {
  // Decided by the window it now stands in, whether or not that window showed as it was laid.
  if (hostWindow() == HostWindow::blocking && !isCurrentViewInMainWindow) {
    btnResetPassword->setHidden(true);
    isCurrentViewInMainWindow = true;
  }
  if (ui::Window* window = view()->window()) window->makeFirstResponder(textFieldPassword.get());
  textFieldPassword->setSelectedRange(ui::TextRange{0, 0});
}

void enterPasswordVc::viewDidDisappear() {
  // Its screen went out of sight: a gate never outlives what it guarded, nor a check it began.
  ++showing_;
  // When the covered screen or its window went away, the gate is still attached and would come
  // back with it; after its own removal there is no superview and nothing left to do.
  if (view()->superview()) view()->removeFromSuperview();
}

void enterPasswordVc::layOver(ui::View& host) {
  const std::shared_ptr<ui::View>& gate = view();
  host.addSubview(gate);
  addConstraints(host, *gate);
}

// Sets only whether the link can be pressed; whether it is visible is decided by the callers.
void enterPasswordVc::refreshResetLink() {
  if (passwordResetPending())
    btnResetPassword->setDisable(buttonResetPasswordText);
  else
    btnResetPassword->setEnable(buttonResetPasswordText);
}

// Compares the view's window with the known hosts, asking the quit and reset controllers for
// theirs only once it is loaded. A gate already taken out of its window gives none, and a window
// that matches no known host gives other.
enterPasswordVc::HostWindow enterPasswordVc::hostWindow() {
  if (!isViewLoaded()) return HostWindow::none;
  ui::Window* window = view()->window();
  if (!window) return HostWindow::none;
  if (window == loadedBlockingWindow()) return HostWindow::blocking;
  if (quittingWcObj && quittingWcObj->isWindowLoaded() && window == quittingWcObj->window())
    return HostWindow::quitting;
  if (resetWcObj && resetWcObj->isWindowLoaded() && window == resetWcObj->window()) return HostWindow::reset;
  return HostWindow::other;
}

void enterPasswordVc::showError(const std::string& question, const std::string& text) {
  if (isCurrentViewInMainWindow) {
    // A blank field gives "Password cannot be blank. Please enter a valid password." on one line;
    // a wrong password passes an empty text and shows the question alone, with no trailing space.
    lblError->setStringValue(text.empty() ? question : question + " " + text);
    lblError->setHidden(false);
  } else {
    alertforvalidation(question, text);
  }
}

void enterPasswordVc::showUnreadable() {
  // A check also ends as unreadable when nothing is stored any more, so this case is split off
  // first; offering a reset would make no sense there.
  if (!isPasswordSet()) {
    // Its reset came due while the gate stood: nothing is guarded any more.
    addLog("Enter password view - no password is stored any more.");
    showError(
        gateText("passwordRemovedErrorTitle", "The password has been removed by its reset."),
        gateText("passwordRemovedErrorSubTitle", "Press Cancel and try again: no password is asked now."));
    return;
  }
  addLog("Enter password view - the stored password cannot be read.");
  const std::string question = gateText("unreadablePasswordErrorTitle",
                                        "The stored password cannot be read, so no password opens it.");
  const std::string text =
      passwordResetPending()
          ? gateText("unreadablePasswordResetPendingText",
                     "A reset is in progress: the password is removed within 24 hours.")
          : gateText("unreadablePasswordErrorSubTitle",
                     "Use Reset Password to remove it; you can set a new one after 24 hours.");
  // The reset is the way out of a record nobody can open, wherever the gate stands.
  btnResetPassword->setHidden(false);
  // A reset may have been requested since the gate appeared, so the link's state is read again and
  // agrees with the text chosen above.
  refreshResetLink();
  showError(question, text);
}

void enterPasswordVc::btnOkClicked(void*) {
  if (checking_) return;
  // A copy, so typing in the field during the check does not change what is checked.
  const std::string typed = textFieldPassword->stringValue();
  if (typed.empty()) {
    showError(gateText("blankPasswordErrorTitle", "Password cannot be blank."),
              gateText("blankPasswordErrorSubTitle", "Please enter a valid password."));
    return;
  }
  checking_ = true;
  lblError->setHidden(true);
  lblError->setStringValue("");
  btnOk->setEnabled(false);
  btnOk->setTitle(gateText("checkingPasswordText", "Checking\u2026"));
  // The check can outlast the gate, so the callback holds it weakly and does not keep it alive.
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  // The first showing is number 1; taking the gate down makes it 2 and laying it again 3, so an
  // answer asked for under 1 no longer matches.
  const uint64_t showing = showing_;
  verifyAppPasswordOffMainQueue(typed, [weak, showing](PasswordCheck result) {
    auto self = std::static_pointer_cast<enterPasswordVc>(weak.lock());
    // The answer belongs to the showing that asked: a gate taken down meanwhile (the stop chord,
    // Cancel, its screen replaced) or shown again since answers nothing.
    if (!self || self->showing_ != showing || !self->view()->superview()) return;
    // OK is restored before the answer is handled, because a wrong or unreadable result leaves the
    // gate standing for another try.
    self->endChecking();
    self->answer(result);
  });
}

void enterPasswordVc::endChecking() {
  checking_ = false;
  btnOk->setEnabled(true);
  btnOk->setTitle(buttonOkText);
}

// Only a correct password gets past this first switch; the other results show their error and
// leave the gate and its host as they are.
void enterPasswordVc::answer(PasswordCheck result) {
  switch (result) {
    case PasswordCheck::unreadable:
      showUnreadable();
      return;
    case PasswordCheck::wrong:
      addLog("Enter password view - Invalid password.");
      showError(gateText("incorrectPasswordErrorTitle", "Invalid password."), "");
      return;
    case PasswordCheck::correct:
      break;
  }
  addLog("Enter password view - password is correct");
  // Evaluated while the view is still in its window; after removeFromSuperview it would give none
  // and the way on would be lost.
  switch (hostWindow()) {
    case HostWindow::blocking:
      view()->removeFromSuperview();
      // Both ways on start from the same window, so the current state tells them apart: early
      // access on the shut-off screen, the abort's count-down otherwise.
      if (currentState == CURRENTSTATE::_SHUTOFFMAC_) {
        if (auto shutOff = shutOffTimeVcObj()) shutOff->getAccessNowClicked();
      } else {
        showAbortScreen(AbortScreen::countDown);
      }
      break;
    case HostWindow::quitting:
      // The count-down screen already lies under the gate, so it only needs its count started and
      // the gate lifted.
      if (auto countDown = getQuittingCountDownVcObject()) countDown->startTimer();
      view()->removeFromSuperview();
      break;
    case HostWindow::reset:
      // The window goes first, so the question finds the window that was key before it.
      closeHost();
      if (Shell* s = shell()) s->confirmResetAllData();
      break;
    case HostWindow::other:
    case HostWindow::none:
      view()->removeFromSuperview();
      break;
  }
}

// A check still running is not stopped; with the gate gone, its answer finds no superview or
// another showing number and does nothing.
void enterPasswordVc::btnCancelClicked(void*) {
  addLog("Enter password view - cancel clicked");
  closeHost();
}

// The blocking window itself is not closed: only the gate goes, and on the shut-off screen the
// screen beneath simply stays. For other hosts the window is closed first, while the view can
// still name it.
void enterPasswordVc::closeHost() {
  const HostWindow host = hostWindow();
  if (host == HostWindow::blocking) {
    view()->removeFromSuperview();
    if (currentState != CURRENTSTATE::_SHUTOFFMAC_) cancelAbort();
    return;
  }
  if (host != HostWindow::none) view()->window()->close();
  view()->removeFromSuperview();
}

void enterPasswordVc::btnResetPasswordClicked(void*) {
  ui::Window* window = view()->window();
  if (!window) return;
  auto alert = warningAlert(
      gateText("alertConfirmResetPasswordTitle", "Reset Password"),
      gateText(
          "alertConfirmResetPasswordSubTitle",
          "Your current password will be removed after 24 hours. You can then set a new password. Proceed?"));
  // Added after the button warningAlert brings, so firstButtonReturn below means consent, and any
  // other response leaves the password alone.
  alert->addButton(buttonCancelText);
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  alert->beginSheetModal(*window, [weak](int response) {
    auto self = std::static_pointer_cast<enterPasswordVc>(weak.lock());
    if (self && response == ui::ModalResponse::firstButtonReturn) self->confirmReset();
  });
}

void enterPasswordVc::confirmReset() {
  // On success the reset stands from here on, even if the gate has lost its window by now; the
  // early return further down skips only the notice.
  if (!requestPasswordReset(timerCheckClearPasswordTime)) {
    // The gate stays with its link, so the person can try again.
    alertforvalidation(
        gateText("alertPasswordResetNotStoredTitle", "The password reset could not be stored."),
        gateText("alertPasswordResetNotStoredSubTitle", "Nothing has changed. Please try again."));
    return;
  }
  // Disabled at once, as the link's state is otherwise refreshed only at the next showing or after
  // an unreadable check.
  btnResetPassword->setDisable(buttonResetPasswordText);
  ui::Window* window = view()->window();
  if (!window) return;
  auto notice =
      warningAlert(gateText("alertPasswordResetDoneTitle", "Password reset in progress"),
                   gateText("alertPasswordResetDoneSubTitle", "Please set a new password after 24 hours."));
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  // The response is ignored, since the notice only informs: however it ends, the host closes,
  // which over the blocking window also cancels the abort outside the shut-off screen.
  notice->beginSheetModal(*window, [weak](int) {
    if (auto self = std::static_pointer_cast<enterPasswordVc>(weak.lock())) self->closeHost();
  });
}

void enterPasswordVc::controlTextDidChange(ui::TextField& object) {
  if (&object != textFieldPassword.get()) return;
  lblError->setHidden(true);
  lblError->setStringValue("");
}

void enterPasswordVc::alertforvalidation(const std::string& question, const std::string& text) {
  // Checks that the view is loaded before touching it, so an error raised without a view builds
  // none.
  ui::Window* window = isViewLoaded() ? view()->window() : nullptr;
  if (!window) return;
  warningAlert(question, text)->beginSheetModal(*window, [](int) {});
}

void layGateOverBlockingWindow() {
  auto vc = mainViewControllerObj();
  auto gate = enterPasswordVcObj();
  // With either controller absent nothing is laid or logged, and the caller is not told.
  if (!vc || !gate) return;
  gate->layOver(*vc->view());
  addLog("Showing enter password view");
}

}  // namespace app
