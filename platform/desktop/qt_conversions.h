#pragma once
// The model's plain values in Qt's terms, shared by the window renderer and the view renderers.
//
// Promises:
//  - Conversions never throw; colours and lengths out of range are clamped.
//  - setStyle sets only a style sheet that differs from the widget's, so a refresh that changes
//    nothing costs no restyle and no repaint.
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ui/attributed_string.h"
#include "platform/ui/color.h"

namespace desktop {

inline int px(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::lround(std::clamp(v, -1e7, 1e7)));
}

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
    case ui::TextAlignment::justified:
      return Qt::AlignJustify | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

inline void setStyle(QWidget& w, const QString& style) {
  if (w.styleSheet() != style) w.setStyleSheet(style);
}

}  // namespace desktop
