#pragma once
// The preferences' tabs, made with the window's content: 0 General, 1 Focus, 2 Settings,
// 3 Password, 4 Uninstall, 5 the always-blocked web sites (1 and 2 are fixed; 0 is the tab shown
// under the password gate).
//
// Promises (main queue):
//  - No switch, by click, key or code, while a password is stored and the password gate's view
//    is one of this view's direct subviews.
//  - Each switch prints "tab view selection change" and then the selected index.
//  - A switch to another tab than Settings puts the Settings tab back to its small layout and the
//    window back to preferencesSize(), about the same centre: the Settings tab alone grows it.
#include <memory>

#include "platform/ui/tab_view.h"

namespace app {

class blockedUrlsVc;
class focusPreferencesVc;
class generalVc;
class passwordVc;
class uninstallVc;

class preferencesTabViewController : public ui::TabViewController {
 public:
  void loadView() override;
  bool tabViewShouldSelect(int index) override;
  void tabViewDidSelect(int index) override;

  ui::Size preferencesSize() const { return preferredContentSize; }

  std::shared_ptr<generalVc> general;
  std::shared_ptr<passwordVc> password;
  std::shared_ptr<uninstallVc> uninstall;
  std::shared_ptr<focusPreferencesVc> focus;
  std::shared_ptr<blockedUrlsVc> blockedUrls;
};

}  // namespace app
