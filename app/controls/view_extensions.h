#pragma once
// Two helpers every screen uses on views.
#include <optional>

#include "platform/ui/color.h"
#include "platform/ui/view.h"

namespace app {

// Makes `subView` (already a subview of `receiver`) fill `receiver` exactly: its autoresizing
// translation off, its four edges pinned to the receiver's. Does not add the subview.
void addConstraints(ui::View& receiver, ui::View& subView);

// Makes the view layer-backed and sets its layer's background colour; nullopt clears the colour
// and leaves the view layer-backed.
void setBackgroundcolor(ui::View& view, std::optional<ui::Color> color);

}  // namespace app
