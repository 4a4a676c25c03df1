#include "platform/desktop/screen_map.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/desktop/widget_support.h"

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

ui::Rect modelFrame(const QRect& geometry, const QRect& first) {
  // QRect's bottom() is inclusive; y + height is the edge below the last row.
  double firstBottom = first.y() + first.height();
  return ui::Rect(geometry.x() - first.x(), firstBottom - (geometry.y() + geometry.height()),
                  geometry.width(), geometry.height());
}

QRect qtGeometry(const ui::Rect& frame, const ui::Rect& modelScreen, const QRect& qtScreen) {
  return QRect(qtScreen.x() + px(frame.minX() - modelScreen.minX()),
               qtScreen.y() + px(modelScreen.maxY() - frame.maxY()), px(frame.width()), px(frame.height()));
}

}  // namespace desktop
