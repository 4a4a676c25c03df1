// Scroll views: the model places its document view (clipped by this widget like any child); the
// widget turns the wheel and drags in its gutter into the model's scrolling and draws the handle
// there.
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "platform/desktop/renderer.h"
#include "platform/desktop/widget_support.h"
#include "platform/ui/scroll_view.h"

namespace desktop {
namespace {

constexpr double kWheelStep = 60;  // points per notch of a wheel

class ScrollWidget : public QWidget {
 public:
  ScrollWidget(std::weak_ptr<ui::View> view, QWidget* parent) : QWidget(parent), view_(std::move(view)) {
    setAttribute(Qt::WA_StyledBackground, true);
  }
  // The handle in widget pixels (empty when nothing scrolls), its colour.
  QRect handle;
  QColor color;
  double maxScroll = 0;

 protected:
  void paintEvent(QPaintEvent* e) override {
    QWidget::paintEvent(e);
    if (handle.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(handle, handle.width() / 2.0, handle.width() / 2.0);
  }
  void wheelEvent(QWheelEvent* e) override {
    double notches = e->angleDelta().y() / 120.0;
    if (notches == 0 || maxScroll <= 0) return QWidget::wheelEvent(e);
    postInput(*this, view_,
              [notches](ui::View& v) { static_cast<ui::ScrollView&>(v).scrollBy(-notches * kWheelStep); });
    e->accept();
  }
  void mousePressEvent(QMouseEvent* e) override { dragTo(e); }
  void mouseMoveEvent(QMouseEvent* e) override { dragTo(e); }

 private:
  // A press or drag in the gutter puts the handle's middle under the pointer.
  void dragTo(QMouseEvent* e) {
    if (maxScroll <= 0 || !(e->buttons() & Qt::LeftButton) || handle.isEmpty()) return e->ignore();
    double travel = height() - handle.height();
    double share = travel > 0 ? (e->position().y() - handle.height() / 2.0) / travel : 0;
    double to = std::clamp(share, 0.0, 1.0) * maxScroll;
    postInput(*this, view_, [to](ui::View& v) { static_cast<ui::ScrollView&>(v).scrollTo(to); });
    e->accept();
  }
  std::weak_ptr<ui::View> view_;
};

}  // namespace

ViewRenderer scrollViewRenderer() {
  ViewRenderer r;
  r.make = [](ui::View& v, QWidget* parent, Renderer&) -> QWidget* {
    return new ScrollWidget(v.weakSelf(), parent);
  };
  r.update = [](ui::View& v, QWidget& w, Renderer&) {
    auto* widget = dynamic_cast<ScrollWidget*>(&w);
    if (!widget) return false;
    auto& scroll = static_cast<ui::ScrollView&>(v);
    QRect handle;
    const double shown = scroll.frame().height(), max = scroll.maxScroll();
    if (max > 0 && shown > 0) {
      const double total = shown + max;
      const int length = std::max(24, px(shown * shown / total));
      const int top = px((shown - length) * scroll.scrolledFromTop() / max);
      const int gutter = px(ui::ScrollView::kScrollerWidth);
      handle = QRect(px(scroll.frame().width()) - gutter + 3, top, gutter - 6, length);
    }
    QColor color = houseStyle().scrollHandle;
    if (widget->handle != handle || widget->color != color) {
      widget->handle = handle;
      widget->color = color;
      widget->update();
    }
    widget->maxScroll = max;
    takeSettled(w);
    applyLook(w, v, Css());
    return true;
  };
  return r;
}

}  // namespace desktop
