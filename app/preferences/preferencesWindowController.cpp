/*
 * Creates the preferences window around its tab controller and opens it by two roads, one from the
 * status menu and one straight to a given tab. Both read the window's and the password's state
 * first, then show the window, select the tab and lay the password gate last. Closing goes through
 * windowShouldClose, which can refuse.
 */
#include "app/preferences/preferencesWindowController.h"

#include <memory>

#include "app/controls/view_extensions.h"
#include "app/leaving/enterPasswordVc.h"
#include "app/preferences/preferencesTabViewController.h"
#include "app/preferences/selectJsonVc.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/password_store.h"
#include "app/shared/state.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"

namespace app {

void preferencesWindowController::loadWindow() {
  auto tabs = std::make_shared<preferencesTabViewController>();
  const ui::Size size = tabs->preferencesSize();
  auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, size.width, size.height),
                                             ui::StyleMask::titled | ui::StyleMask::closable);
  window->setTitle("Preferences");
  window->setDelegate(this);
  setWindow(std::move(window));
  setContentViewController(std::move(tabs));
}

void preferencesWindowController::windowDidLoad() {
  // Above the floating windows, as the other windows a user answers are.
  if (ui::Window* w = window()) {
    w->setLevelKey(ui::WindowLevelKey::popUpMenu);
    w->center();
  }
}

bool preferencesWindowController::windowShouldClose(ui::Window&) {
  // The schema's answer would otherwise arrive at a window that is gone.
  if (isGettingSchema) return false;
  if (auto tabs = tabViewController()) {
    if (auto* settings = dynamic_cast<selectJsonVc*>(tabs->tabViewItem(kSettingsTabIndex)))
      settings->resetLayout();
  }
  return true;
}

std::shared_ptr<preferencesTabViewController> preferencesWindowController::tabViewController() {
  // Asking for the window comes first because that loads it, and loadWindow is what sets the
  // content controller looked up below.
  if (!window()) return nullptr;
  return std::dynamic_pointer_cast<preferencesTabViewController>(contentViewController());
}

void preferencesWindowController::coverWithPasswordGate() {
  // The gate's controller is made once and laid again at later openings. If it cannot be made,
  // nothing is laid over the tabs or logged.
  if (!enterPasswordVcObj)
    enterPasswordVcObj =
        ui::Storyboard::named("Main").instantiateController<enterPasswordVc>("enterPasswordVc");
  auto tabs = tabViewController();
  if (!enterPasswordVcObj || !tabs) return;
  enterPasswordVcObj->layOver(*tabs->view());
  addLog("Showing enter password view");
}

bool preferencesWindowController::showFromStatusMenu() {
  ui::Window* w = window();
  if (!w || w->isVisible()) return false;
  const bool guarded = isPasswordSet();
  showWindow();
  addLog("Showing preferences");
  if (guarded) {
    if (auto tabs = tabViewController()) tabs->setSelectedTabViewItemIndex(0);
    coverWithPasswordGate();
  }
  return true;
}

bool preferencesWindowController::showOnTab(int index) {
  ui::Window* w = window();
  if (!w) return false;
  // Must be read before showWindow, after which the window would count as visible and the gate
  // would be left out.
  const bool wasVisible = w->isVisible();
  const bool guarded = isPasswordSet();
  showWindow();
  if (auto tabs = tabViewController()) tabs->setSelectedTabViewItemIndex(index);
  // A window already on screen is left as it is: a gate still in place stays, and a user already
  // past it is not asked again.
  if (!wasVisible && guarded) coverWithPasswordGate();
  return true;
}

}  // namespace app
