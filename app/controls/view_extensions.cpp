#include "app/controls/view_extensions.h"

namespace app {

void addConstraints(ui::View& receiver, ui::View& subView) { ui::pinToEdges(receiver, subView); }

void setBackgroundcolor(ui::View& view, std::optional<ui::Color> color) {
  view.setBackgroundColor(std::move(color));
}

}  // namespace app
