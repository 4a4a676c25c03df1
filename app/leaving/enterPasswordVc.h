#pragma once
// The password gate (scene "enterPasswordVc"; its root view is named "enterPasswordVc"). It has
// no window of its own: a host lays its view over one window's content, pinned to the edges, and
// the gate goes on or gives up by that host window.
//
// Promises (main queue only):
//  - One instance a host window, none moved between windows: enterPasswordVcObj for the blocking
//    window, the preferences window's own, the quit count-down screen's own for the quit window,
//    resetPasswordVcObj for the reset window.
//  - Each time it appears: field and error emptied, the Reset link enabled unless a reset is
//    pending; while the blocking window is visible errors go to lblError and the link is hidden,
//    otherwise errors are sheets on the gate's window.
//  - OK: an empty field says so (no log). Otherwise the password is checked off the main queue
//    (a record's rounds may take seconds): meanwhile OK says "Checking…" and takes no press, and
//    the rest of the program (Cancel, the stop chord, every timer) goes on. The answer acts only
//    if the gate still shows from the same showing: a wrong password logs and says so; a correct
//    one logs and removes the gate: over the blocking window the abort count-down follows (the
//    emergency step on the shut-off screen), in the quit window the quit count-down, in the reset
//    window the window closes and the reset's Yes/No question follows, elsewhere nothing.
//  - A stored value that cannot be read is said, logged at each OK, and the Reset link is offered
//    (also over the blocking window), so no one is locked out without a word; a password that
//    its reset removed while the gate stood is said too (Cancel, and the way is open).
//  - A confirmed reset whose deadline cannot be stored is said in a sheet; the gate and its
//    link stay, and the password and any earlier reset stand as they were.
//  - Cancel and the reset notice's OK close the host: over the blocking window the gate goes and
//    the abort is cancelled (not on the shut-off screen); other hosts' windows close (the reset
//    window's close gives the reset up).
//  - A gate belongs to the screen it was laid over (layOver): whatever replaces that screen
//    (takeDownPasswordGate, from the blocking window's one screen switch) or hides it (its window
//    hiding, or the covered view leaving its window) takes the gate down with it, answering
//    nothing. While it stands, nothing behind it takes a click, the focus or a key.
//  - The Reset link is hidden over the blocking window, and wherever the gate stands while the
//    blocking window shows (a stored value that cannot be read excepted).
//  - Neither the typed nor the stored password is ever logged, printed or shown.
#include <cstdint>
#include <memory>
#include <string>

#include "app/controls/cursorButton.h"
#include "app/controls/underLineButton.h"
#include "app/shared/password_store.h"
#include "platform/os/main_queue_timer.h"
#include "platform/ui/controller.h"
#include "platform/ui/secure_text_field.h"
#include "platform/ui/text_field.h"

namespace app {

class enterPasswordVc : public ui::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear() override;
  void viewDidAppear() override;
  void viewDidDisappear() override;

  // Lays the gate over `host` (the view it covers), pinned to its edges, in front.
  void layOver(ui::View& host);

  // Outlets.
  std::shared_ptr<ui::TextField> lblError;
  std::shared_ptr<ui::TextField> lblTitle;
  std::shared_ptr<ui::SecureTextField> textFieldPassword;
  std::shared_ptr<underLineButton> btnResetPassword;
  std::shared_ptr<cursorButton> btnOk;
  std::shared_ptr<cursorButton> btnCancel;

  bool isCurrentViewInMainWindow = false;
  std::string buttonResetPasswordText = "Reset Password";
  // This instance's one-shot reset timer; it outlives the gate's showing.
  os::MainQueueTimer timerCheckClearPasswordTime{
      kPasswordResetTimerLabel, os::MainQueueTimer::Runs::onMainRunLoop, os::RunLoopMode::Default};

  void btnOkClicked(void* sender = nullptr);
  void btnCancelClicked(void* sender = nullptr);
  void btnResetPasswordClicked(void* sender = nullptr);
  void controlTextDidChange(ui::TextField& object);
  // A warning sheet on the gate's window with one OK button; nothing without a window.
  void alertforvalidation(const std::string& question, const std::string& text);

 private:
  enum class HostWindow { blocking, quitting, reset, other, none };
  HostWindow hostWindow();
  // An error in lblError (over the blocking window) or as a sheet.
  void showError(const std::string& question, const std::string& text);
  void showUnreadable();
  void endChecking();
  // What the check of a typed password said, while the gate still shows.
  void answer(PasswordCheck result);
  void refreshResetLink();
  void confirmReset();
  // Cancel from its second step on: the gate goes and its host gives up the way out.
  void closeHost();

  // Each showing's number: a check's answer is for the showing that asked.
  uint64_t showing_ = 0;
  bool checking_ = false;
};

// Lays the gate (enterPasswordVcObj) over the whole blocking window, for the abort road and the
// shut-off screen's early unlock; the state stays.
void layGateOverBlockingWindow();

}  // namespace app
