#pragma once
// The plain window controller of the scene "commonWindowController": a titled, closable window.
// Each instantiation is a new controller with its own window; the focus start, the quit and the
// end-of-focus windows are three of them.
#include "platform/ui/controller.h"

namespace app {

class commonWindowController : public ui::WindowController {
 public:
  void loadWindow() override;
};

}  // namespace app
