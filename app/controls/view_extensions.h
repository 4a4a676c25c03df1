#pragma once
// Helpers the screens use on views.
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/view.h"

namespace ui {
class Alert;
class TextField;
class Window;
class WindowController;
}  // namespace ui

namespace app {

// The controller's window when it has loaded and shows, else nullptr; never loads it.
ui::Window* shownWindow(ui::WindowController* wc);

// A warning alert with this message and informative text and one button of the shared OK text.
std::shared_ptr<ui::Alert> warningAlert(const std::string& title, const std::string& text);

// A label (ui::TextField::label) named `identifier` at `frame`, its text empty.
std::shared_ptr<ui::TextField> makeLabel(const char* identifier, ui::Rect frame);
// The same, its text centred.
std::shared_ptr<ui::TextField> makeCentredLabel(const char* identifier, ui::Rect frame);

// Makes `subView` (already a subview of `receiver`) fill `receiver` exactly: its autoresizing
// translation off, its four edges pinned to the receiver's. Does not add the subview. The
// subview's own subtree is laid out at once, so what its constraints place follows its new size
// without waiting for the window's next layout pass.
void addConstraints(ui::View& receiver, ui::View& subView);

// Makes the view layer-backed and sets its layer's background colour; nullopt clears the colour
// and leaves the view layer-backed.
void setBackgroundcolor(ui::View& view, std::optional<ui::Color> color);

// Moves the root's current subviews, in their order and with their frames, into a new plain view
// of `designSize` (no identifier) added to the root, whose constraints keep it centred in the root
// however large the root gets; it is placed centred at once too. Constraints among the moved
// views stay active; those tying a moved view to the root itself are dropped by the move, so make
// such ones against the returned view. Views added to the root later are not moved.
std::shared_ptr<ui::View> centerContent(ui::View& root, ui::Size designSize);

}  // namespace app
