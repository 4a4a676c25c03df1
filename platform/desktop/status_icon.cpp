#include "platform/desktop/status_icon.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

#include "platform/desktop/renderer.h"
#include "platform/desktop/widget_support.h"

namespace desktop {
namespace {

// Read as its name says (a QIcon made of the file would open every image plugin to guess).
QImage readImage(const QString& file) { return imageReader(file)->read(); }

// The image at `size`: the file, or its "@2x" twin where the file is smaller than that; a tile of
// the program's colour when neither can be read.
QImage baseImage(const QString& file, int size) {
  QImage image = file.isEmpty() ? QImage() : readImage(file);
  if (!image.isNull() && size > image.width()) {
    const QFileInfo info(file);
    QImage twin = readImage(info.path() + "/" + info.completeBaseName() + "@2x." + info.suffix());
    if (!twin.isNull()) image = twin;
  }
  if (!image.isNull()) return image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  image = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(40, 120, 140));
  return image;
}

QPainterPath roundedSquare(double size, double inset, double radius) {
  QPainterPath path;
  path.addRoundedRect(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), radius, radius);
  return path;
}

}  // namespace

StatusLook statusLookOf(const ui::Button& button, const QString& imageFile) {
  StatusLook look{imageFile, Qt::transparent, Qt::transparent, 0};
  const ui::Layer* layer = button.layer();
  if (!layer) return look;
  if (layer->backgroundColor) {
    QColor fill = Renderer::qColor(*layer->backgroundColor);
    if (fill.alpha() > 0) look.fill = fill;
    look.call = fill.alpha() > 0 && layer->backgroundColor->name() == ui::Color::Name::systemBlue;
  }
  QColor frame = Renderer::qColor(layer->borderColor);
  if (layer->borderWidth > 0 && frame.alpha() > 0) {
    look.frame = frame;
    look.frameWidth = layer->borderWidth;
  }
  return look;
}

// A ring of the fill's colour round a microphone of that colour (capsule, holder and stand), the
// panel showing between them: a shape no focus tile has.
void drawCall(QPainter& p, const QColor& fill, int size) {
  const double k = size / 22.0;
  // A thin light casing keeps the ring and the microphone apart from a dark panel.
  for (const auto& [colour, extra] : {std::pair{QColor(255, 255, 255, 230), 1.6}, std::pair{fill, 0.0}}) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 2.4 * k + extra * k));
    p.drawEllipse(QRectF(1.5 * k, 1.5 * k, size - 3 * k, size - 3 * k));
    p.setPen(QPen(colour, extra * k));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(8.5 * k, 5 * k, 5 * k, 8.5 * k), 2.5 * k, 2.5 * k);
    QPen line(colour, 1.7 * k + extra * k, Qt::SolidLine, Qt::RoundCap);
    p.setPen(line);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(6.5 * k, 6.5 * k, 9 * k, 9 * k), 180 * 16, 180 * 16);
    p.drawLine(QPointF(11 * k, 15.5 * k), QPointF(11 * k, 17 * k));
  }
}

QImage drawStatusIcon(const StatusLook& look, int size) {
  QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  if (look.call) {
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    drawCall(p, look.fill, size);
    return out;
  }
  const double k = size / 22.0;
  const bool framed = look.frame.alpha() > 0;
  const double frameWidth = framed ? std::clamp(look.frameWidth * 1.25, 2.0, 4.0) * k : 0;
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  if (look.fill.alpha() > 0) {
    p.setPen(QPen(look.fill.darker(150), 1 * k));
    p.setBrush(look.fill);
    p.drawPath(roundedSquare(size, 0.5 * k, 5 * k));
  }
  // Inside a frame the image keeps clear of it; on a tile it leaves a band of the tile's colour.
  const bool filled = look.fill.alpha() > 0;
  const double inset = framed ? frameWidth + 1 * k : filled ? 3 * k : 0;
  const int side = std::max(1, static_cast<int>(size - 2 * inset + 0.5));
  const QImage image = baseImage(look.imageFile, side);
  p.drawImage(QPointF((size - image.width()) / 2.0, (size - image.height()) / 2.0), image);
  if (framed) {
    const double middle = 1 * k + frameWidth / 2;  // the frame's centre line, in from the edge
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 0, 0, 190), frameWidth + 2 * k));
    p.drawPath(roundedSquare(size, middle, 4 * k));
    p.setPen(QPen(QColor(255, 255, 255, 230), frameWidth + 1 * k));
    p.drawPath(roundedSquare(size, middle + 0.5 * k, 4 * k));
    p.setPen(QPen(look.frame, frameWidth));
    p.drawPath(roundedSquare(size, middle, 4 * k));
  }
  p.end();
  return out;
}

QIcon statusIcon(const StatusLook& look) {
  QIcon icon;
  for (int size : {22, 44}) icon.addPixmap(QPixmap::fromImage(drawStatusIcon(look, size)));
  return icon;
}

}  // namespace desktop
