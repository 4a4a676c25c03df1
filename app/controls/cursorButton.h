#pragma once
// A push button that shows the pointing-hand cursor while the pointer is over it.
//
// awakeFromNib() (what a scene calls once the button is made and owned by a std::shared_ptr) adds
// one tracking area over the bounds, options 641 (entered-and-exited, always active, in the visible
// rectangle, so it follows the button's size). Entering sets the pointing hand, leaving the arrow;
// neither passes the event on. The constructors only make the base button.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/event.h"
#include "platform/ui/geometry.h"

namespace app {

class cursorButton : public ui::Button {
 public:
  static constexpr uint64_t trackingOptions = 641;

  cursorButton() = default;
  using ui::Button::Button;
  explicit cursorButton(ui::Rect frame) { setFrame(frame); }
  // Made and woken as a scene makes it.
  static std::shared_ptr<cursorButton> make(std::string title = {});

  void awakeFromNib();
  void mouseEntered(const ui::Event& e) override;
  void mouseExited(const ui::Event& e) override;
};

}  // namespace app
