// The reset of all data behind the reset shortcut: the password first when one is stored, then one
// Yes/No question; Yes removes every stored preference and starts the program afresh. Files stay.
#include <memory>

#include "app/controls/commonWindowController.h"
#include "app/controls/view_extensions.h"
#include "app/leaving/enterPasswordVc.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/password_store.h"
#include "app/shell/AppDelegate.h"
#include "platform/os/host.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace app {

namespace {

constexpr const char* kResetQuestion =
    "Are you sure you want to reset Quorvel? All your settings will be deleted.";

// The key window when a sheet can go on it: not a sheet itself, and holding none (a second sheet
// would end the first one without its answer).
ui::Window* sheetHost() {
  ui::Window* key = ui::Application::shared().keyWindow();
  if (!key || key->sheetParent() || key->attachedSheet()) return nullptr;
  return key;
}

}  // namespace

void AppDelegate::resetAllData() {
  if (auto open = resetQuestion.lock(); open && open->isRunning()) return;
  // The defaults' domain is named by the bundle identifier: without one there is nothing to name.
  if (os::Host::current().bundle().identifier.empty()) {
    addLog("Reset of all data not possible: the application has no bundle identifier");
    return;
  }
  // The shortcut and one Yes must not open what the password guards.
  if (isPasswordSet()) {
    showResetPasswordWindow();
    return;
  }
  confirmResetAllData();
}

void AppDelegate::showResetPasswordWindow() {
  auto wc = getResetWindowObject();
  auto gate = getResetPasswordVcObject();
  ui::Window* window = wc ? wc->window() : nullptr;
  if (!window || !gate) return;
  if (!window->isVisible()) {
    window->setTitle("Reset Quorvel");
    // The blocking window's level: a gate asked for over a locked screen must not stand behind it.
    window->setLevelKey(ui::WindowLevelKey::numberOfKeys);
    const std::shared_ptr<ui::View>& content = window->contentView();
    if (gate->view()->superview() != content.get()) gate->layOver(*content);
    window->center();
    addLog("Showing enter password view from reset");
  }
  wc->showWindow();
  // The password is typed here, so the program comes to the front.
  activateApplication();
}

void AppDelegate::confirmResetAllData() {
  if (auto open = resetQuestion.lock(); open && open->isRunning()) return;
  auto alert = std::make_shared<ui::Alert>();
  alert->messageText = kResetQuestion;
  alert->addButton("Yes");
  alert->addButton("No");
  resetQuestion = alert;
  auto answered = [](int response) {
    if (response != ui::ModalResponse::firstButtonReturn) return;
    AppDelegate* d = appdelegate();
    if (!d) return;
    os::Host& host = os::Host::current();
    addLog("Reset of all data confirmed");
    host.defaults().removePersistentDomain(host.bundle().identifier);
    host.defaults().synchronize();
    d->quitAndRestartApp();
  };
  if (ui::Window* parent = sheetHost())
    alert->beginSheetModal(*parent, answered);
  else
    answered(alert->runModal());
}

}  // namespace app
