/*
 * Runs an animated two-position switch made of two layer-backed views, a track and a knob, placed
 * by constraints. make() constructs and then builds it, so the views and the kept constraints
 * exist before anything else touches them. Setters store their value first, and layoutSwitch() and
 * animate() work from the stored ones. A press only stretches the knob; the release flips isOn_,
 * which animate() then reads to choose the border, colour and knob position.
 */
#include "app/controls/CToggleButton.h"

#include "platform/os/host.h"
#include "platform/os/notifications.h"
#include "platform/os/value.h"
#include "platform/ui/animation.h"

namespace app {

using ui::Constraint;
using Attr = ui::LayoutAttribute;

// Defined only here, so other files cannot create the constructor's argument and must go through
// make().
struct CToggleButton::Private {};

CToggleButton::CToggleButton(Private) {
  backVw_ = ui::View::make();
  backVw_->setWantsLayer(true);
  backVw_->layer()->masksToBounds = false;
  circle_ = ui::View::make();
  circle_->setWantsLayer(true);
  ui::Layer& knob = *circle_->layer();
  // White and 2 match the defaults of toggleColor_ and toggleBorderWidth_, so the getters are
  // right before a setter runs.
  knob.backgroundColor = ui::Color::white();
  knob.borderWidth = 2;
  knob.borderColor = ui::Color::white();
  knob.shadowColor = ui::Color::rgba(0, 0, 0, 0.4);
  knob.shadowOpacity = 1;
  knob.shadowOffset = {0, -2};
  knob.shadowRadius = 2;
}

std::shared_ptr<CToggleButton> CToggleButton::make() {
  auto s = std::make_shared<CToggleButton>(Private{});
  s->build();
  return s;
}

void CToggleButton::build() {
  backVw_->layer()->backgroundColor = backColor_;
  addSubview(backVw_);
  backVw_->setTranslatesAutoresizingMaskIntoConstraints(false);
  Constraint::activate({Constraint::make(*backVw_, Attr::left, this, Attr::left),
                        Constraint::constantSize(*backVw_, Attr::width, trackWidth),
                        Constraint::constantSize(*backVw_, Attr::height, height_)});

  addSubview(circle_);
  circle_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Against the switch's left edge, which the track shares: the model's layout applies a constraint
  // to both its items, so one tied to the track would move the track after the knob.
  leftConstraint_ = Constraint::make(*circle_, Attr::left, this, Attr::left, outlineWidth_);
  // Not kept in a member, as the knob's vertical place never changes; left, width and height are
  // kept because later steps alter them.
  Constraint::activate({Constraint::make(*circle_, Attr::centerY, this, Attr::centerY)});
  widthConstraint_ = Constraint::constantSize(*circle_, Attr::width, knobSize());
  heightConstraint_ = Constraint::constantSize(*circle_, Attr::height, knobSize());
  Constraint::activate({leftConstraint_, widthConstraint_, heightConstraint_});

  setTranslatesAutoresizingMaskIntoConstraints(false);
  setFrameSize({trackWidth, height_});
  Constraint::activate({Constraint::constantSize(*this, Attr::height, height_)});
  layoutSwitch(false);
  layoutSubtreeIfNeeded();
}

void CToggleButton::layoutSwitch(bool reset) {
  if (reset) {
    leftConstraint_->setConstant(outlineWidth_);
    // The size constraints are replaced rather than adjusted; an outline of 3 makes the knob 16 -
    // 2 x 3 = 10 points.
    Constraint::deactivate({widthConstraint_, heightConstraint_});
    widthConstraint_ = Constraint::constantSize(*circle_, Attr::width, knobSize());
    heightConstraint_ = Constraint::constantSize(*circle_, Attr::height, knobSize());
    Constraint::activate({widthConstraint_, heightConstraint_});
    layoutSubtreeIfNeeded();
  }
  ui::Layer& track = *backVw_->layer();
  track.cornerRadius = radius_ ? *radius_ : height_ / 2;
  // When on, 8-point borders from top and bottom meet and cover the 16-point track.
  track.borderWidth = isOn_ ? height_ / 2 : outlineWidth_;
  track.borderColor = outlineColor_;
  // The knob sits outlineWidth_ inside the track, so its radius is smaller by that much: 8 for the
  // track gives 6 here.
  circle_->layer()->cornerRadius = radius_ ? *radius_ - outlineWidth_ : knobSize() / 2;
}

// Leaves the layout to the caller, which runs it inside an animation group so that the new width
// is animated.
void CToggleButton::setKnobWidth(double width) {
  Constraint::deactivate({widthConstraint_});
  widthConstraint_ = Constraint::constantSize(*circle_, Attr::width, width);
  Constraint::activate({widthConstraint_});
}

void CToggleButton::applyKnobBorder() {
  circle_->layer()->borderWidth = hasToggleBorder_ ? toggleBorderWidth_ : 0;
}

// An unchanged value is not filtered out: the animation and the callback run again.
void CToggleButton::setIsOn(bool on) {
  isOn_ = on;
  animate();
}

void CToggleButton::setHasToggleBorder(bool has) {
  hasToggleBorder_ = has;
  applyKnobBorder();
}

void CToggleButton::setToggleBorderWidth(double width) {
  toggleBorderWidth_ = width;
  applyKnobBorder();
}

void CToggleButton::setOutlineWidth(double width) {
  outlineWidth_ = width;
  backVw_->layer()->borderWidth = width;
  layoutSwitch(true);
}

double CToggleButton::radius() const { return radius_ ? *radius_ : knobSize() / 2; }

void CToggleButton::setRadius(double radius) {
  radius_ = radius;
  layoutSwitch(false);
}

void CToggleButton::setOutlineColor(ui::Color c) {
  outlineColor_ = c;
  backVw_->layer()->borderColor = c;
}

void CToggleButton::setFillColor(ui::Color c) {
  fillColor_ = c;
  if (isOn_) backVw_->layer()->borderColor = c;
}

void CToggleButton::setToggleColor(ui::Color c) {
  toggleColor_ = c;
  circle_->layer()->backgroundColor = c;
}

void CToggleButton::setBackColor(ui::Color c) {
  backColor_ = c;
  backVw_->layer()->backgroundColor = c;
}

void CToggleButton::animate() {
  acceptsTouchEvents = false;
  // Weak, so that a pending animation does not keep a removed switch alive.
  std::weak_ptr<CToggleButton> weak = std::static_pointer_cast<CToggleButton>(weakSelf().lock());
  ui::runAnimationGroup(
      [this](ui::AnimationContext& context) {
        context.duration = animationDuration;
        context.allowsImplicitAnimation = true;
        ui::Layer& track = *backVw_->layer();
        track.borderWidth = isOn_ ? height_ / 2 : outlineWidth_;
        track.borderColor = isOn_ ? fillColor_ : outlineColor_;
        setKnobWidth(knobSize());
        leftConstraint_->setConstant(isOn_ ? onInset() : outlineWidth_);
        layoutSubtreeIfNeeded();
      },
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->acceptsTouchEvents = true;
        // isOn_ is read at the end, so a change made during the animation is what the callback
        // gets.
        if (self->callback) self->callback(self->isOn_);
      });
}

void CToggleButton::mouseDown(const ui::Event&) {
  if (statetag == -1) return;
  const double stretch = knobSize() / 4;
  ui::runAnimationGroup([&](ui::AnimationContext& context) {
    context.duration = animationDuration;
    context.allowsImplicitAnimation = true;
    setKnobWidth(knobSize() + stretch);
    // Moving the left edge back by the stretch holds the right edge still: 20 + 12 = 32 becomes 17
    // + 15 = 32.
    if (isOn_) leftConstraint_->setConstant(onInset() - stretch);
    layoutSubtreeIfNeeded();
  });
}

void CToggleButton::mouseUp(const ui::Event&) {
  if (statetag == -1) return;
  isOn_ = !isOn_;
  animate();
  os::Host::current().defaultCenter().post(
      toggleNotification, nullptr,
      os::Value::dict({{"isOn", os::Value::boolean(isOn_)}, {"index", os::Value::integer(statetag)}}));
}

}  // namespace app
