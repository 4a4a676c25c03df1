#pragma once
// An animated on/off switch: a 34-point track with rounded ends and a round knob with a shadow,
// placed by layout constraints. A click flips it, moves the knob across in 0.3 seconds and posts
// "toggle" on the default centre with {"isOn": the new position, "index": statetag}.
//
// Promises:
//  - Built at construction: with the defaults the track is 34 x 16 with corner radius 8, the knob
//    12 x 12 with corner radius 6, 2 points in from the left when off and 20 when on. The switch
//    itself takes the track's size (the model's layout has no solver to derive it).
//  - A press stretches the knob by a quarter of its size toward the middle; the release (also one
//    outside the switch) flips isOn, animates and posts "toggle" at once, without waiting for the
//    animation. With statetag -1 presses and releases do nothing. Neither calls the base class.
//  - Setting isOn animates to the position and posts nothing. While an animation runs the switch
//    takes no touch events; at its end `callback` gets the position.
//  - The track's border is `outlineWidth` of outlineColor when off and fills the track (height / 2)
//    with fillColor when on; a relayout (outlineWidth or radius set) colours it outlineColor in
//    either position. fillColor set while on recolours at once, while off only at the next move.
//  - The knob's border is toggleBorderWidth, or none while hasToggleBorder is false.
//  Main queue only.
#include <functional>
#include <memory>
#include <optional>

#include "platform/ui/color.h"
#include "platform/ui/event.h"
#include "platform/ui/switch_view.h"
#include "platform/ui/view.h"

namespace app {

class CToggleButton : public ui::SwitchView {
 public:
  static constexpr const char* toggleNotification = "toggle";
  static constexpr double trackWidth = 34;

  // The only way to make one: the switch builds itself once it is owned.
  static std::shared_ptr<CToggleButton> make();
  struct Private;
  explicit CToggleButton(Private);

  int64_t statetag = 0;
  std::function<void(bool)> callback;

  bool isOn() const override { return isOn_; }
  void setIsOn(bool on);
  bool hasToggleBorder() const { return hasToggleBorder_; }
  void setHasToggleBorder(bool has);
  double outlineWidth() const { return outlineWidth_; }
  void setOutlineWidth(double width);
  double toggleBorderWidth() const { return toggleBorderWidth_; }
  void setToggleBorderWidth(double width);
  // The set radius, else (height - 2 x outlineWidth) / 2.
  double radius() const;
  void setRadius(double radius);
  const ui::Color& outlineColor() const { return outlineColor_; }
  void setOutlineColor(ui::Color c);
  const ui::Color& fillColor() const { return fillColor_; }
  void setFillColor(ui::Color c);
  const ui::Color& toggleColor() const { return toggleColor_; }
  void setToggleColor(ui::Color c);
  const ui::Color& backColor() const { return backColor_; }
  void setBackColor(ui::Color c);

  // Moves the knob and recolours the track to the stored position.
  void animate();

  void mouseDown(const ui::Event& e) override;
  void mouseUp(const ui::Event& e) override;

  const ui::View& trackView() const override { return *backVw_; }
  const ui::View& knobView() const override { return *circle_; }

 private:
  void build();
  void layoutSwitch(bool reset);
  double knobSize() const { return height_ - 2 * outlineWidth_; }
  double onInset() const { return outlineWidth_ + trackWidth - height_; }
  void setKnobWidth(double width);
  void applyKnobBorder();

  double height_ = 16;
  std::shared_ptr<ui::Constraint> leftConstraint_, heightConstraint_, widthConstraint_;
  std::shared_ptr<ui::View> backVw_;
  std::shared_ptr<ui::View> circle_;
  std::optional<double> radius_;
  bool isOn_ = false;
  bool hasToggleBorder_ = true;
  double outlineWidth_ = 2;
  double toggleBorderWidth_ = 2;
  ui::Color outlineColor_ = ui::Color::lightGray();
  ui::Color fillColor_ = ui::Color::lightGray();
  ui::Color toggleColor_ = ui::Color::white();
  ui::Color backColor_ = ui::Color::white();
};

}  // namespace app
