// The status item's menu and the preferences window it opens.
#include <memory>

#include "app/preferences/focusPreferencesVc.h"
#include "app/preferences/preferencesWindowController.h"
#include "app/routine/ViewController.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/state.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/menuViewController.h"
#include "platform/ui/application.h"
#include "platform/ui/event.h"
#include "platform/ui/menu.h"
#include "platform/ui/window.h"

namespace app {

// Each accepted click builds a new menu around the shared controller's view, attaches it to the
// status item and clicks the button again to open it; menuDidClose then detaches it.
void AppDelegate::togglePopover(void* /*sender*/) {
  const ui::Event* event = ui::Application::shared().currentEvent();
  // Without a current event, on anything but a left button release, or while
  // isDiscourageDefaultFocusVcVisible is set, the click does nothing.
  if (!event || event->type != ui::EventType::leftMouseUp || isDiscourageDefaultFocusVcVisible) return;
  statusBarMenu = std::make_shared<ui::Menu>("Status Bar Menu");
  auto menu = menuViewControllerObj();
  auto item = std::make_shared<ui::MenuItem>();
  item->view = menu->view();
  item->view->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Reloaded before the click below, so the menu opens with current rows.
  menu->reloadData();
  statusBarMenu->addItem(item);
  statusBarMenu->setDelegate(this);
  statusItem->setMenu(statusBarMenu);
  statusItem->button().performClick();
}

void AppDelegate::menuWillOpen(ui::Menu& /*menu*/) {}

// A menu left attached would take the next click itself, and togglePopover would not run to
// rebuild it.
void AppDelegate::menuDidClose(ui::Menu& /*menu*/) { statusItem->setMenu(nullptr); }

void AppDelegate::reloadMenu() {}

// The program comes to the front only when the controller exists and its show call returns true.
void AppDelegate::menuItem_Preferences() {
  auto prefs = preferencesWindowControllerObj();
  if (prefs && prefs->showFromStatusMenu()) activateApplication();
}

void AppDelegate::menuItem_ChangeJson() {
  auto prefs = preferencesWindowControllerObj();
  if (prefs && prefs->showOnTab(kSettingsTabIndex)) activateApplication();
}

void AppDelegate::showFocusPreferences() {
  auto prefs = preferencesWindowControllerObj();
  if (prefs && prefs->showOnTab(kFocusTabIndex)) activateApplication();
}

void AppDelegate::focusTabFollowsRunningState(bool started) {
  // The qualifier picks the free function; the bare name would find this method and recurse
  // without end.
  app::focusTabFollowsRunningState(started);
  // An open status menu follows too: no "On Until" after the block has ended.
  if (statusBarMenu && statusBarMenu->isOpen()) menuViewControllerObj()->reloadData();
}

}  // namespace app
