// The colour well: a rounded swatch of the model's colour. A click opens the colour chooser; the
// colour picked there goes to the model as the person's pick.
#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

#include "platform/desktop/renderer.h"
#include "platform/desktop/widget_support.h"
#include "platform/ui/color_well.h"

namespace desktop {
namespace {

// Paints from its own copy of the model's colour and enabled flag, which the renderer's update
// writes. A pick is not stored here: it goes to the model through postInput, and the swatch
// changes only when an update copies the model's colour back.
class ColorWellWidget : public QWidget {
 public:
  ColorWellWidget(std::weak_ptr<ui::View> well, QWidget* parent) : QWidget(parent), well_(std::move(well)) {
    setCursor(Qt::PointingHandCursor);
  }
  QColor color;
  bool enabled = true;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Style& s = houseStyle();
    // Half a pixel in on each side, so the 1 wide pen, centred on the path, stays inside: at width
    // 40 the path runs from 0.5 to 39.5 and the stroke from 0 to 40.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(s.controlBorder, 1));
    p.setBrush(s.controlBackground);
    p.drawRoundedRect(outer, s.controlRadius, s.controlRadius);
    p.setPen(Qt::NoPen);
    QColor fill = color;
    // Scales the colour's own alpha, so a translucent colour dims in proportion: 0.5 becomes 0.2.
    if (!enabled) fill.setAlphaF(fill.alphaF() * 0.4f);
    p.setBrush(fill);
    const qreal inset = 4;
    p.drawRoundedRect(outer.adjusted(inset, inset, -inset, -inset), s.controlRadius - 2, s.controlRadius - 2);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Letting go outside the swatch picks nothing, so a press can be taken back by dragging off.
    if (e->button() != Qt::LeftButton || !enabled || !rect().contains(e->position().toPoint()))
      return QWidget::mouseReleaseEvent(e);
    QColorDialog dialog(color, this);
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    dialog.setObjectName(QStringLiteral("colorPanel"));
    if (dialog.exec() != QDialog::Accepted) return;
    const QColor picked = dialog.selectedColor();
    if (!picked.isValid()) return;
    // The pick is sent opaque, whatever alpha the old colour had.
    const ui::Color c = ui::Color::rgba(picked.redF(), picked.greenF(), picked.blueF(), 1);
    postInput(*this, well_, [c](ui::View& v) { static_cast<ui::ColorWell&>(v).userPicked(c); });
  }

 private:
  std::weak_ptr<ui::View> well_;
};

}  // namespace

ViewRenderer colorWellRenderer() {
  ViewRenderer r;
  r.make = [](ui::View& v, QWidget* parent, Renderer&) -> QWidget* {
    return new ColorWellWidget(v.weakSelf(), parent);
  };
  r.update = [](ui::View& v, QWidget& w, Renderer&) {
    auto* widget = dynamic_cast<ColorWellWidget*>(&w);
    if (!widget) return false;
    const auto& well = static_cast<const ui::ColorWell&>(v);
    const QColor color = Renderer::qColor(well.color());
    // Repaints only on a difference, as an update may bring nothing new.
    if (widget->color != color || widget->enabled != well.isEnabled()) {
      widget->color = color;
      widget->enabled = well.isEnabled();
      widget->update();
    }
    takeSettled(w);
    return true;
  };
  return r;
}

}  // namespace desktop
