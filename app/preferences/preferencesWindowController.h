#pragma once
// The preferences window (scene "preferencesWindowController"): a titled window at the pop-up-menu
// level whose content is the tab controller, made with the window.
//
// Promises (main queue):
//  - The opening roads. showFromStatusMenu: nothing while the window is visible; else shown,
//    "Showing preferences" logged and, while a password is stored, tab 0 selected and then the
//    password gate laid over the tabs. showOnTab (the Pomodoro window's focus types, the settings
//    entry): shown on that tab, the gate laid over the tabs only when the window was not on
//    screen. The gate is the window's own instance (enterPasswordVcObj, made on first use), so
//    it never takes or gives a gate view of another window.
//  - The tab is selected before the gate is laid, so the selection passes the tab veto; with the
//    gate still in place from an earlier opening it is refused and the tab stays.
//  - A user's close is refused while the settings schema is being fetched (isGettingSchema).
//    Closing from code does not ask. A user's close puts the Settings tab back in its small layout.
#include <memory>

#include "platform/ui/controller.h"

namespace app {

class enterPasswordVc;
class preferencesTabViewController;

inline constexpr int kFocusTabIndex = 1;
inline constexpr int kSettingsTabIndex = 2;

class preferencesWindowController : public ui::WindowController {
 public:
  void loadWindow() override;
  void windowDidLoad() override;
  bool windowShouldClose(ui::Window& window) override;

  // The window's tab controller (loads the window).
  std::shared_ptr<preferencesTabViewController> tabViewController();

  bool showFromStatusMenu();
  // False when nothing was shown.
  bool showOnTab(int index);

  // This window's password gate, from the same scene as the blocking window's.
  std::shared_ptr<enterPasswordVc> enterPasswordVcObj;

 private:
  // The password gate over the tabs (one overlay, in front), logged.
  void coverWithPasswordGate();
};

}  // namespace app
