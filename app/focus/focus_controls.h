#pragma once
// What the focus windows' screens share: their large action buttons, and the window's size.
#include <functional>
#include <memory>

#include "app/controls/Button.h"
#include "platform/ui/controller.h"
#include "platform/ui/geometry.h"

namespace app {

// A Button named `identifier` at `frame`, its title empty, running `action` when pressed.
std::shared_ptr<Button> makeFocusButton(const char* identifier, ui::Rect frame, std::function<void()> action);

// While `screen` is its window's content: the content `size`, centred on its screen. The focus
// windows are shared by screens of other sizes.
void fitWindowToScreen(ui::ViewController& screen, ui::Size size);

}  // namespace app
