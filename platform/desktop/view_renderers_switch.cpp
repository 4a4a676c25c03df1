// The on/off switch: one widget painting the model's track and knob, easing them to each new
// position over the switch's animation time. A press or a release on it goes to the model.
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>

#include "platform/desktop/renderer.h"
#include "platform/desktop/widget_support.h"
#include "platform/ui/switch_view.h"

namespace desktop {
namespace {

// What is painted, in the widget's coordinates.
struct SwitchLook {
  QRectF track;
  qreal trackRadius = 0;
  qreal trackBorder = 0;
  QColor trackBorderColor;
  QColor trackFill;
  QRectF knob;
  qreal knobRadius = 0;
  qreal knobBorder = 0;
  QColor knobBorderColor;
  QColor knobFill;
  QColor shadow;  // alpha 0: none
  QPointF shadowOffset;
  qreal shadowBlur = 0;
  // Compares each field, so a field added here counts in show() by itself, but is eased only if
  // between() blends it too.
  bool operator==(const SwitchLook&) const = default;
};

// Blends each channel, alpha included, in a straight line: red from 0.2 to 0.6 at t 0.25 gives
// 0.3. It does not clamp, so t has to stay within 0 to 1.
QColor mix(const QColor& a, const QColor& b, qreal t) {
  auto ch = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
  return QColor::fromRgbF(ch(a.redF(), b.redF()), ch(a.greenF(), b.greenF()), ch(a.blueF(), b.blueF()),
                          ch(a.alphaF(), b.alphaF()));
}

// The look a share t of the way from a to b: a knob going from x 2 to x 22 is at 12 when t is 0.5.
SwitchLook between(const SwitchLook& a, const SwitchLook& b, qreal t) {
  auto n = [t](qreal x, qreal y) { return x + (y - x) * t; };
  auto r = [&](const QRectF& x, const QRectF& y) {
    return QRectF(n(x.x(), y.x()), n(x.y(), y.y()), n(x.width(), y.width()), n(x.height(), y.height()));
  };
  // Starting from b gives the fields not blended below, the shadow's colour, offset and blur,
  // their final values from the first step.
  SwitchLook m = b;
  m.track = r(a.track, b.track);
  m.trackRadius = n(a.trackRadius, b.trackRadius);
  m.trackBorder = n(a.trackBorder, b.trackBorder);
  m.trackBorderColor = mix(a.trackBorderColor, b.trackBorderColor, t);
  m.trackFill = mix(a.trackFill, b.trackFill, t);
  m.knob = r(a.knob, b.knob);
  m.knobRadius = n(a.knobRadius, b.knobRadius);
  m.knobBorder = n(a.knobBorder, b.knobBorder);
  m.knobBorderColor = mix(a.knobBorderColor, b.knobBorderColor, t);
  m.knobFill = mix(a.knobFill, b.knobFill, t);
  return m;
}

// A layer's border drawn inside its bounds, as the model's layers have it.
void paintBordered(QPainter& p, const QRectF& rect, qreal radius, qreal border, const QColor& borderColor,
                   const QColor& fill) {
  QPainterPath outer;
  outer.addRoundedRect(rect, radius, radius);
  // At most half the shorter side, so the inner rectangle cannot turn inside out: a border of 30
  // on a 40 by 20 shape becomes 10.
  const qreal b = std::clamp(border, 0.0, std::min(rect.width(), rect.height()) / 2);
  // With a border, the whole shape takes its colour first and the fill goes on top, so a
  // translucent fill lets the border colour through.
  p.fillPath(outer, b > 0 ? borderColor : fill);
  QRectF inner = rect.adjusted(b, b, -b, -b);
  // Without a border the fill is already down; with nothing left inside, the shape stays all
  // border.
  if (b <= 0 || inner.isEmpty()) return;
  QPainterPath in;
  // Less the border, so both curves share a centre and the border keeps its width round the
  // corners: radius 10 with border 2 gives 8.
  const qreal r = std::max(0.0, radius - b);
  in.addRoundedRect(inner, r, r);
  p.fillPath(in, fill);
}

// Eases between looks: show() sets from_ and target_, each animation step blends them into shown_,
// and paintEvent draws shown_ alone.
class SwitchWidget : public QWidget {
 public:
  // The animation is the widget's child, so a test can step it.
  explicit SwitchWidget(QWidget* parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
    // The animated value is the t that between() takes, hence 0 to 1.
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(static_cast<int>(ui::SwitchView::animationDuration * 1000));
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      shown_ = between(from_, target_, v.toReal());
      update();
    });
  }

  // The first look is shown at once; every later change eases from what is shown now.
  void show(const SwitchLook& look) {
    // Compared with the target, not with what is shown, so an update that repeats the look during
    // an animation does not restart it.
    if (hasLook_ && look == target_) return;
    if (!hasLook_) {
      shown_ = target_ = look;
      hasLook_ = true;
      update();
      return;
    }
    // Starting a running animation does nothing, so it is stopped first. Easing from shown_ avoids
    // a jump: a knob turned back at x 15 leaves from 15.
    animation_->stop();
    from_ = shown_;
    target_ = look;
    animation_->start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!hasLook_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Track, then shadow, then knob: each is painted over the one before.
    paintBordered(p, shown_.track, shown_.trackRadius, shown_.trackBorder, shown_.trackBorderColor,
                  shown_.trackFill);
    if (shown_.shadow.alpha() > 0) {
      // A soft shadow: rings fading outwards over the blur.
      const int rings = std::max(1, px(shown_.shadowBlur));
      QColor ring = shown_.shadow;
      // The loop paints rings + 1 shapes that overlap, so each gets an equal part of the alpha:
      // with 3 rings and alpha 0.4, four shapes of 0.1. They add up under the knob and thin out
      // towards the edge, 1.5 out.
      ring.setAlphaF(shown_.shadow.alphaF() / static_cast<float>(rings + 1));
      for (int i = rings; i >= 0; --i) {
        QRectF r = shown_.knob.translated(shown_.shadowOffset).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5);
        QPainterPath path;
        path.addRoundedRect(r, shown_.knobRadius + i * 0.5, shown_.knobRadius + i * 0.5);
        p.fillPath(path, ring);
      }
    }
    paintBordered(p, shown_.knob, shown_.knobRadius, shown_.knobBorder, shown_.knobBorderColor,
                  shown_.knobFill);
  }

 private:
  QVariantAnimation* animation_;
  SwitchLook from_, target_, shown_;
  bool hasLook_ = false;
};

// Turns the model's frame, measured upwards from the bottom, into Qt's, measured down from the
// top: a part at y 1, 20 high, in a switch 24 high lands at 3.
QRectF inSwitch(const ui::View& part, double switchHeight) {
  const ui::Rect& f = part.frame();
  return QRectF(f.origin.x, switchHeight - f.origin.y - f.size.height, f.size.width, f.size.height);
}

// The model's look, with the house colours where it kept the stock greys and whites.
SwitchLook lookOf(const ui::SwitchView& view) {
  const Style& style = houseStyle();
  const double h = view.frame().size.height;
  SwitchLook look;
  const ui::Layer none;
  // A part without a layer is read as a default one, so the code below needs no null checks.
  const ui::Layer& track = view.trackView().layer() ? *view.trackView().layer() : none;
  const ui::Layer& knob = view.knobView().layer() ? *view.knobView().layer() : none;
  // Only an exact match with the stock colour is replaced; another colour set on the layer is
  // kept.
  auto house = [](const ui::Color& c, ui::Color stock, const QColor& instead) {
    return c == stock ? instead : Renderer::qColor(c);
  };
  look.track = inSwitch(view.trackView(), h);
  look.trackRadius = track.cornerRadius;
  look.trackBorder = track.borderWidth;
  look.trackBorderColor =
      house(track.borderColor, ui::Color::lightGray(), view.isOn() ? style.accent : style.controlBorder);
  // A missing background counts as clear, not white, so it does not take the house colour.
  look.trackFill =
      house(track.backgroundColor.value_or(ui::Color::clear()), ui::Color::white(), style.controlBackground);
  look.knob = inSwitch(view.knobView(), h);
  look.knobRadius = knob.cornerRadius;
  look.knobBorder = knob.borderWidth;
  look.knobBorderColor = house(knob.borderColor, ui::Color::white(), style.controlBackground);
  look.knobFill =
      house(knob.backgroundColor.value_or(ui::Color::clear()), ui::Color::white(), style.controlBackground);
  if (knob.shadowOpacity > 0) {
    look.shadow = shadowColorOf(knob);
    look.shadowOffset = shadowOffsetOf(knob);
    look.shadowBlur = knob.shadowRadius;
  }
  return look;
}

}  // namespace

ViewRenderer switchRenderer() {
  ViewRenderer r;
  // SwitchWidget paints the track and knob itself, from the frames and layers of those subviews.
  r.drawsSubviews = true;
  r.make = [](ui::View&, QWidget* parent, Renderer&) -> QWidget* { return new SwitchWidget(parent); };
  r.update = [](ui::View& v, QWidget& w, Renderer&) {
    auto* widget = dynamic_cast<SwitchWidget*>(&w);
    if (!widget) return false;
    // Needs no comparison here, since show() ignores a look equal to its target.
    widget->show(lookOf(static_cast<ui::SwitchView&>(v)));
    return true;
  };
  return r;
}

}  // namespace desktop
