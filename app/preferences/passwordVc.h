#pragma once
// The Password tab: sets the password when none is set and replaces it when one is (the new one
// typed twice). It relies on the preferences being covered by the password gate whenever they
// open while a password is set, so only someone who knows it reaches this tab.
//
// Promises (main queue):
//  - Each time it shows, and after each store, both fields are empty and the texts say whether a
//    password is set (kUserdefaultsAppPassword holds a value).
//  - The button checks in order: an empty new password, an empty confirmation, two texts that are
//    not one password; each ends in its alert with both fields as typed.
//  - Otherwise the password is stored first; the success alert ("set" or "changed", by whether
//    one was set before) comes only when the store succeeded, else an alert says nothing changed
//    and the fields keep what was typed. Nothing is logged; a pending reset is left as it is.
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/secure_text_field.h"
#include "platform/ui/text_field.h"

namespace app {

class passwordVc : public ui::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear() override;

  std::shared_ptr<ui::TextField> lblPasswordState;
  std::shared_ptr<ui::TextField> lblInfo;
  std::shared_ptr<ui::Button> btnChangePassword;
  std::shared_ptr<ui::SecureTextField> textFieldNewPassword;
  std::shared_ptr<ui::SecureTextField> textFieldConfirmPassword;
  std::shared_ptr<ui::TextField> lblTitle;

  void btnChangePasswordClicked(void* sender = nullptr);
  // A warning sheet with one OK button on the preferences window; nothing without a window.
  void alertforvalidation(const std::string& question, const std::string& text);

 private:
  void applyStateTexts();
};

}  // namespace app
