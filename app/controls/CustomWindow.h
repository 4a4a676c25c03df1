#pragma once
// A window that can become the key window even without a title bar.
#include <optional>

#include "platform/ui/window.h"

namespace app {

class CustomWindow : public ui::Window {
 public:
  using ui::Window::Window;
  bool canBecomeKey() const override { return true; }
};

}  // namespace app
