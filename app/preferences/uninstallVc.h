#pragma once
// The Uninstall tab: one button. After "Yes" on a first sheet and the OK of a second, the launch
// agent is unloaded persistently (and, where the host would keep them past the program's removal,
// the systemd user unit and the autostart entry go too) and the program ends at its own request,
// past the quit screens: no count-down, reason, statistics row or web-hook post. The statistics,
// the debug log, the user defaults and the sync file stay. "No" changes nothing and logs nothing.
// Main queue.
#include <memory>

#include "platform/ui/button.h"
#include "platform/ui/controller.h"

namespace app {

class uninstallVc : public ui::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;

  std::shared_ptr<ui::Button> btUninstall;

  void btnUninstallClicked(void* sender = nullptr);

 private:
  void uninstall();
};

}  // namespace app
