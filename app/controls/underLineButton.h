#pragma once
// A link-style cursorButton: its title is always shown centred, single-underlined, in the label
// colour (the secondary label colour after setDisable).
//
// setTitle stores the plain title and re-renders it; title() reads the stored one. Only calls
// through this class re-render: the base class's setTitle is not virtual.
#include <memory>
#include <string>

#include "app/controls/cursorButton.h"
#include "platform/ui/attributed_string.h"
#include "platform/ui/color.h"

namespace app {

class underLineButton : public cursorButton {
 public:
  using cursorButton::cursorButton;
  static std::shared_ptr<underLineButton> make(std::string title = {});

  void setTitle(std::string t);
  // Enabled, with `title` in the label colour.
  void setEnable(const std::string& title);
  // Disabled, with `title` in the secondary label colour.
  void setDisable(const std::string& title);

  // The three attributes every rendering has: colour, centred paragraph, single underline.
  static ui::AttributedString rendered(const std::string& title, const ui::Color& color);
};

}  // namespace app
