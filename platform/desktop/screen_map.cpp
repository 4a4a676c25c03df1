/*
 * Flips rectangles and points between the model's upward y axis and Qt's downward one by measuring
 * from the top edge, so a rectangle's maxY gives Qt's y. Nothing is cached: both screen lists are
 * read afresh on each call.
 */
#include "platform/desktop/screen_map.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "platform/desktop/qt_conversions.h"
#include "platform/os/host.h"

namespace desktop {

std::vector<QScreen*> orderedScreens() {
  std::vector<QScreen*> out;
  if (!QGuiApplication::instance()) return out;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) out.push_back(primary);
  for (QScreen* s : QGuiApplication::screens())
    if (s != primary) out.push_back(s);
  return out;
}

std::vector<ui::Screen> modelScreens() {
  if (!os::Host::isInstalled()) return {};
  auto* backend = dynamic_cast<ui::Backend*>(&os::Host::current());
  return backend ? backend->screens() : std::vector<ui::Screen>{};
}

QRect qtRect(const ui::Rect& frame, double parentHeight) {
  return QRect(px(frame.minX()), px(parentHeight - frame.maxY()), px(frame.width()), px(frame.height()));
}

ui::Point modelPoint(QPointF point, double parentHeight) {
  return ui::Point{point.x(), parentHeight - point.y()};
}

QRect qtGeometry(const ui::Rect& frame, const ui::Rect& modelScreen, const QRect& qtScreen) {
  // With a model screen from y 0 to 800 and a frame from 100 to 300, the window's top lies 500
  // below the Qt screen's own top.
  return QRect(qtScreen.x() + px(frame.minX() - modelScreen.minX()),
               qtScreen.y() + px(modelScreen.maxY() - frame.maxY()), px(frame.width()), px(frame.height()));
}

ui::Rect modelGeometry(const QRectF& geometry, const QRect& qtScreen, const ui::Rect& modelScreen) {
  return ui::Rect(modelScreen.minX() + (geometry.x() - qtScreen.x()),
                  modelScreen.maxY() - (geometry.y() - qtScreen.y()) - geometry.height(), geometry.width(),
                  geometry.height());
}

ui::Rect modelFrame(const QRect& geometry, const QRect& first) {
  // A model screen of the same size at 0, 0 puts the origin at the first screen's bottom-left
  // corner.
  return modelGeometry(geometry, first, ui::Rect(0, 0, first.width(), first.height()));
}

QRect onArea(const QRect& geometry, const QRect& area, const QMargins& frame) {
  if (area.isEmpty()) return geometry;
  const QRect framed = geometry.marginsAdded(frame);
  QPoint at = framed.topLeft();
  // right() is the last pixel inside, hence the + 1: in an area 1920 wide from 0, a framed width
  // of 400 stops at x 1520. The max is applied last, so a width of 2000 gives 0, not -80.
  at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - framed.width())));
  at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - framed.height())));
  return geometry.translated(at - framed.topLeft());
}

}  // namespace desktop
