#pragma once
// Small conversions shared by the window and view renderers.
#include <QFont>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ui/color.h"
#include "platform/ui/control.h"

namespace desktop {

inline int px(double v) { return static_cast<int>(std::lround(v)); }

inline QString rgbaText(const ui::Color& c) {
  ui::Rgba k = c.components();
  auto ch = [](double v) { return px(std::clamp(v, 0.0, 1.0) * 255); };
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(ch(k.red)).arg(ch(k.green)).arg(ch(k.blue)).arg(ch(k.alpha));
}

inline QString qText(const std::string& s) { return QString::fromStdString(s); }

inline Qt::Alignment qAlignment(ui::TextAlignment a) {
  switch (a) {
    case ui::TextAlignment::center:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case ui::TextAlignment::right:
      return Qt::AlignRight | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

inline void applyFont(QWidget& w, const ui::Control& c) {
  QFont f = w.font();
  if (c.font().size > 0) f.setPointSizeF(c.font().size);
  f.setBold(c.font().bold);
  w.setFont(f);
}

inline void setStyle(QWidget& w, const QString& style) {
  if (w.styleSheet() != style) w.setStyleSheet(style);
}

}  // namespace desktop
