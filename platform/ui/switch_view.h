#pragma once
// An on/off switch made of two layer-backed subviews, a track and a knob. The model moves the knob
// at once (animations take their final values at once); a presenter draws the switch as one
// control and moves its knob and recolours its track over `animationDuration` seconds.
#include "platform/ui/view.h"

namespace ui {

class SwitchView : public View {
 public:
  using View::View;
  static constexpr double animationDuration = 0.3;

  virtual bool isOn() const = 0;
  // Both are subviews of the switch, frames in its coordinates.
  virtual const View& trackView() const = 0;
  virtual const View& knobView() const = 0;
};

}  // namespace ui
