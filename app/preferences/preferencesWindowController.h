#pragma once
// The preferences window's controller (scene "preferencesWindowController"): a plain titled window.
// A placeholder until the preferences window is built.
#include "platform/ui/controller.h"

namespace app {

class preferencesWindowController : public ui::WindowController {
 public:
  void loadWindow() override;
};

}  // namespace app
