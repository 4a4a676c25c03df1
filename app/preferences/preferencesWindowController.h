#pragma once
// The preferences window's controller (scene "preferencesWindowController"): a plain titled window.
#include "platform/ui/controller.h"

namespace app {

class preferencesWindowController : public ui::WindowController {
 public:
  void loadWindow() override;
};

}  // namespace app
