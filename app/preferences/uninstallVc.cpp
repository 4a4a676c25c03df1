/*
 * Shows the uninstall button and takes the user through two sheets before anything is removed. The
 * click opens a question, its first button opens a closing notice, and answering that notice calls
 * uninstall(). The sheets' callbacks hold only a weak pointer to the controller, so an answer that
 * comes after it is gone does nothing.
 */
#include "app/preferences/uninstallVc.h"

#include <memory>
#include <string>
#include <utility>

#include "app/controls/bind_action.h"
#include "app/controls/view_extensions.h"
#include "app/shared/debug_log.h"
#include "app/shared/interface_texts.h"
#include "app/shared/launch_agent.h"
#include "app/shared/login_item.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "platform/os/host.h"
#include "platform/ui/alert.h"
#include "platform/ui/window.h"

namespace app {
namespace {

// How the program itself is removed on Linux, once the unit and the autostart entry are gone.
constexpr const char* kUninstallDoneText =
    "All the app related processes will abort and the app will close itself. Then remove the program with "
    "your package manager (sudo apt remove quorvel).";

// A key without a configured text gives the built-in words.
std::string commonText(const char* key, const char* builtIn) {
  return interfaceText("common", key).value_or(builtIn);
}

}  // namespace

void uninstallVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 640, 384));
  root->setIdentifier("uninstallVc");
  btUninstall = ui::Button::make("");
  btUninstall->setIdentifier("btUninstall");
  btUninstall->setFrame(ui::Rect(250, 174, 140, 36));
  bindAction(*btUninstall, this, &uninstallVc::btnUninstallClicked);
  root->addSubview(btUninstall);
  setView(std::move(root));
}

void uninstallVc::viewDidLoad() { btUninstall->setTitle(commonText("buttonUninstallText", "Uninstall")); }

void uninstallVc::btnUninstallClicked(void*) {
  ui::Window* window = view()->window();
  if (!window) return;
  auto confirm = std::make_shared<ui::Alert>();
  confirm->messageText = commonText("uninstallConfirmText",
                                    "Are you sure you want to giveup all your habits and uninstall Quorvel?");
  confirm->alertStyle = ui::AlertStyle::warning;
  // "Yes" must be added first, because the callback goes on only for firstButtonReturn.
  confirm->addButton(commonText("yesText", "Yes"));
  confirm->addButton(commonText("noText", "No"));
  // Copied into the callback, which runs after this method has returned.
  const std::string doneText = commonText("uninstallDoneText", kUninstallDoneText);
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  confirm->beginSheetModal(*window, [weak, doneText](int response) {
    auto self = std::static_pointer_cast<uninstallVc>(weak.lock());
    if (!self || response != ui::ModalResponse::firstButtonReturn) return;
    // Asked for again, as the view may have left its window while the first sheet was open.
    ui::Window* sheetParent = self->view()->window();
    if (!sheetParent) return;
    auto done = std::make_shared<ui::Alert>();
    done->messageText = doneText;
    done->addButton(buttonOkText);
    done->beginSheetModal(*sheetParent, [weak](int) {
      if (auto me = std::static_pointer_cast<uninstallVc>(weak.lock())) me->uninstall();
    });
  });
}

void uninstallVc::uninstall() {
  addLog("App uninstall clicked by user");
  uninstallLaunchAgent();
  if (!os::Host::current().loginItems().keptOnUninstall()) LaunchOnStartup::setLaunchAtStartup(false);
  // Stays last because it ends the program, so the clean-up above must be done by then.
  if (Shell* s = shell()) s->terminateForUninstall();
}

}  // namespace app
