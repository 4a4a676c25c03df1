/*
 * Builds the tab on which a password is typed twice and stored, and keeps its wording in step with
 * whether one is stored. loadView makes the controls, viewDidLoad fills the one text that does not
 * depend on that state, and applyStateTexts writes the others each time the view is about to
 * appear and after a successful store. The button's handler stops at the first check that fails
 * and stores the password when none does. Its messages all go through alertforvalidation, so
 * without a window a check or a store still runs its course, but silently.
 */
#include "app/preferences/passwordVc.h"

#include <memory>
#include <utility>

#include "app/controls/bind_action.h"
#include "app/controls/view_extensions.h"
#include "app/shared/interface_texts.h"
#include "app/shared/password_store.h"
#include "app/shared/state.h"
#include "platform/ui/alert.h"
#include "platform/ui/window.h"

namespace app {
namespace {

// The built-in wording stands in only when interfaceText gives no value for the key, so each text
// falls back on its own.
std::string tabText(const char* key, const char* builtIn) {
  return interfaceText("passwordPreferencesInfo", key).value_or(builtIn);
}

}  // namespace

void passwordVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 640, 384));
  root->setIdentifier("passwordVc");
  lblTitle = makeCentredLabel("lblTitle", ui::Rect(120, 320, 400, 32));
  root->addSubview(lblTitle);
  lblPasswordState = makeCentredLabel("lblPasswordState", ui::Rect(120, 286, 400, 24));
  root->addSubview(lblPasswordState);
  // Takes the outlet by reference because it fills the member itself. It also uses root, so it
  // must run before root is moved into setView.
  auto field = [&](std::shared_ptr<ui::SecureTextField>& outlet, const char* identifier, double y) {
    outlet = std::make_shared<ui::SecureTextField>();
    outlet->setIdentifier(identifier);
    outlet->setFrame(ui::Rect(180, y, 280, 30));
    root->addSubview(outlet);
  };
  field(textFieldNewPassword, "textFieldNewPassword", 232);
  field(textFieldConfirmPassword, "textFieldConfirmPassword", 188);
  btnChangePassword = ui::Button::make("");
  btnChangePassword->setIdentifier("btnChangePassword");
  btnChangePassword->setFrame(ui::Rect(240, 132, 160, 36));
  bindAction(*btnChangePassword, this, &passwordVc::btnChangePasswordClicked);
  root->addSubview(btnChangePassword);
  lblInfo = makeCentredLabel("lblInfo", ui::Rect(60, 40, 520, 60));
  root->addSubview(lblInfo);
  setView(std::move(root));
}

void passwordVc::viewDidLoad() {
  lblInfo->setStringValue(
      tabText("infoText",
              "You will need to enter your password - When opening preferences, When aborting an "
              "evening routine, When aborting the morning routine."));
}

void passwordVc::viewWillAppear() {
  textFieldNewPassword->setStringValue("");
  textFieldConfirmPassword->setStringValue("");
  applyStateTexts();
}

void passwordVc::applyStateTexts() {
  if (isPasswordSet()) {
    lblTitle->setStringValue(tabText("titleChangePassword", "Change Password"));
    btnChangePassword->setTitle(tabText("buttonChangePasswordText", "Change Password"));
    // A fixed row of five stars hints at a stored password; it says nothing of that password's
    // length.
    textFieldNewPassword->setPlaceholderString("*****");
    textFieldConfirmPassword->setPlaceholderString("*****");
    lblPasswordState->setStringValue(tabText("passwordSetText", "You have an active password set."));
  } else {
    lblTitle->setStringValue(tabText("titleSetPassword", "Set Password"));
    btnChangePassword->setTitle(tabText("buttonSetPasswordText", "Set Password"));
    textFieldNewPassword->setPlaceholderString(tabText("newPasswordPlaceholderText", "New Password"));
    textFieldConfirmPassword->setPlaceholderString(
        tabText("confirmPasswordPlaceholderText", "Confirm Password"));
    lblPasswordState->setStringValue(tabText("passwordNotSetText", "You do not have a password set."));
  }
}

void passwordVc::btnChangePasswordClicked(void*) {
  const std::string typed = textFieldNewPassword->stringValue();
  const std::string confirmation = textFieldConfirmPassword->stringValue();
  if (typed.empty()) {
    alertforvalidation(tabText("passwordBlankAlertTitle", "Password cannot be blank."),
                       tabText("passwordBlankAlertSubTitle", "Please enter a valid password."));
    return;
  }
  if (confirmation.empty()) {
    alertforvalidation(
        tabText("confirmPasswordBlankAlertTitle", "Confirm password cannot be blank."),
        tabText("confirmPasswordBlankAlertSubTitle", "Please enter a valid \"Confirm password\"."));
    return;
  }
  if (!samePassword(typed, confirmation)) {
    alertforvalidation(tabText("passwordNotMatchAlertTitle", "Passwords do not match."),
                       tabText("passwordNotMatchAlertSubTitle",
                               "Confirm Password does not match with the main password. Please re enter."));
    return;
  }
  // Read before the store, because afterwards a password is set in either case and a first one
  // would be announced as changed.
  const bool wasSet = isPasswordSet();
  // Success is said only of a password that is really stored.
  if (!storeAppPassword(confirmation)) {
    alertforvalidation(tabText("passwordNotStoredAlertTitle", "The password could not be stored."),
                       tabText("passwordNotStoredAlertSubTitle", "Nothing has changed. Please try again."));
    return;
  }
  alertforvalidation(wasSet ? tabText("passwordChagedAlertTitle", "Password successfully changed.")
                            : tabText("passwordSetAlertTitle", "Password successfully set."),
                     "");
  // Reached only after a successful store, as each earlier exit keeps what was typed. After a
  // first password the refreshed texts turn the button from "Set Password" into "Change Password".
  textFieldNewPassword->setStringValue("");
  textFieldConfirmPassword->setStringValue("");
  applyStateTexts();
}

void passwordVc::alertforvalidation(const std::string& question, const std::string& text) {
  ui::Window* window = isViewLoaded() ? view()->window() : nullptr;
  if (!window) return;
  // The sheet only informs, so its answer is not used.
  warningAlert(question, text)->beginSheetModal(*window, [](int) {});
}

}  // namespace app
