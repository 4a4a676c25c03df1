/*
 * Fills the preferences with their six tabs and keeps the window's size in step with the selected
 * one. loadView adds the tabs, tabViewShouldSelect refuses a switch under the password gate, and
 * tabViewDidSelect refreshes the Settings tab or shrinks it and the window again.
 */
#include "app/preferences/preferencesTabViewController.h"

#include <memory>
#include <string>

#include "app/controls/password_gate.h"
#include "app/controls/view_extensions.h"
#include "app/preferences/blockedUrlsVc.h"
#include "app/preferences/focusPreferencesVc.h"
#include "app/preferences/generalVc.h"
#include "app/preferences/passwordVc.h"
#include "app/preferences/preferencesWindowController.h"
#include "app/preferences/selectJsonVc.h"
#include "app/preferences/uninstallVc.h"
#include "platform/os/host.h"
#include "platform/ui/window.h"

namespace app {

void preferencesTabViewController::loadView() {
  // Tabs that are already there are kept, so a second load does not add them twice.
  if (numberOfTabViewItems() == 0) {
    preferredContentSize = ui::Size{640, 420};
    general = std::make_shared<generalVc>();
    password = std::make_shared<passwordVc>();
    uninstall = std::make_shared<uninstallVc>();
    focus = std::make_shared<focusPreferencesVc>();
    blockedUrls = std::make_shared<blockedUrlsVc>();
    // The order of these calls gives the tabs their indexes: Settings must stay third, as
    // kSettingsTabIndex is 2.
    addTabViewItem("General", general);
    addTabViewItem("Focus", focus);
    addTabViewItem("Settings", std::make_shared<selectJsonVc>());
    addTabViewItem("Password", password);
    addTabViewItem("Uninstall", uninstall);
    addTabViewItem("Blocked", blockedUrls);
  }
  ui::TabViewController::loadView();
}

bool preferencesTabViewController::tabViewShouldSelect(int) { return !passwordGateCovers(*this); }

void preferencesTabViewController::tabViewDidSelect(int index) {
  os::Console& console = os::Host::current().console();
  console.print("tab view selection change");
  console.print(std::to_string(index));
  auto* settings = dynamic_cast<selectJsonVc*>(tabViewItem(kSettingsTabIndex));
  if (!settings) return;
  if (index == kSettingsTabIndex) {
    settings->setData();
    return;
  }
  // The Settings tab grows the window for its editors; the other tabs are laid out for its own size.
  settings->resetLayout();
  ui::Window* w = view()->window();
  const ui::Size size = preferencesSize();
  // The layout reset resizes a window only if the Settings view is in one, so the size is checked
  // here too. A window 1020 wide at x 100 becomes 640 wide at x 290; its centre stays at 610.
  if (!w || (w->frame().width() == size.width && w->frame().height() == size.height)) return;
  const ui::Rect f = w->frame();
  w->setFrame(ui::Rect(f.minX() + (f.width() - size.width) / 2, f.minY() + (f.height() - size.height) / 2,
                       size.width, size.height));
}

}  // namespace app
