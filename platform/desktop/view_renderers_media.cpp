// Images, still and animated.
#include <QHash>
#include <QImageReader>
#include <QMovie>
#include <QPaintEvent>
#include <QPainter>
#include <QPair>
#include <QSizeF>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/desktop/backdrop.h"
#include "platform/desktop/renderer.h"
#include "platform/desktop/server_frames.h"
#include "platform/desktop/widget_support.h"
#include "platform/ui/image_view.h"

namespace desktop {
namespace {

// Raw image scaling values as the model keeps them.
enum Scaling { proportionallyDown = 0, axesIndependently = 1, none = 2, proportionallyUpOrDown = 3 };

class ImageWidget : public QWidget {
 public:
  using QWidget::QWidget;
  QString key;
  QPixmap still;
  QMovie* movie = nullptr;
  QSize natural;  // the model's size for the image; empty: the image's own
  double magnification = 1;
  int scaling = proportionallyDown;
  QColor tint;  // invalid: drawn as it is

  // The image, its size or its look changed: what was drawn for it is drawn afresh.
  void forgetDrawn() {
    drawn_.clear();
    changes_.clear();
    shownAt_ = QRect();
    scheduled_ = -1;
    forgetBeneath();
  }
  // What lies beneath may have changed: the next frame takes it again, and until then the widget
  // is drawn over what the window paints, as a still image is.
  void forgetBeneath() {
    if (!beneath_.kept()) return;
    server_.drop();
    for (Drawn& drawn : drawn_) drawn.composite = QImage();
    beneath_.forget(*this);
  }
  // A refresh may have moved, restyled, shown or hidden what lies beneath.
  void refreshed() {
    if (beneath_.isStaleFor(*this)) forgetBeneath();
  }
  // A new frame repaints only where it differs from the one before (once both have been drawn),
  // else where the frames show; never the rest of the view.
  void frameChanged() {
    const int frame = movie->currentFrameNumber();
    if (server_.showing() && showOnServer(frame)) {
      scheduled_ = frame;
      return;
    }
    const int before = std::exchange(scheduled_, frame);
    auto now = drawn_.constFind(frame), then = drawn_.constFind(before);
    if (!shownAt_.isValid() || now == drawn_.cend() || then == drawn_.cend() || now->where != then->where) {
      update(shownAt_.isValid() ? shownAt_ : rect());
      return;
    }
    const QPair<int, int> pair(before, frame);
    auto known = changes_.constFind(pair);
    if (known == changes_.cend()) known = changes_.insert(pair, changed(then->pixmap, now->pixmap));
    if (!known->isEmpty()) update(known->translated(now->where.topLeft()));
  }

 protected:
  void resizeEvent(QResizeEvent*) override { forgetDrawn(); }
  bool event(QEvent* event) override {
    if (Backdrop::disturbedBy(*event)) forgetBeneath();
    return QWidget::event(event);
  }

  void paintEvent(QPaintEvent* event) override {
    // Each frame is scaled and tinted once, at its first paint, and laid over what lies beneath
    // once: a looping animation then costs a copy of its own rectangle a frame.
    QPainter p(this);
    p.setClipRegion(event->region());
    // A moving image keeps what lies beneath it: a frame then repaints this widget alone.
    if (!beneath_.kept() && movie) beneath_.keep(*this, p, event->region());
    const int frame = movie ? movie->currentFrameNumber() : -1;
    Drawn* drawn = drawnAt(frame);
    if (!drawn) {  // not decoded yet, or nothing to show
      if (beneath_.kept()) p.drawImage(0, 0, beneath_.image());
      return;
    }
    shownAt_ = drawn->where;
    if (scheduled_ < 0) scheduled_ = frame;
    if (!beneath_.kept()) {
      p.drawPixmap(drawn->where.topLeft(), drawn->pixmap);
      return;
    }
    // Opaque, and already over what lies beneath: copied, not blended.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, composite(*drawn));
    showOnServer(frame);
  }

 private:
  struct Drawn {
    QRect where;
    QPixmap pixmap;    // at the size it shows
    QImage composite;  // over what lies beneath, the whole widget; null until shown over it
  };

  // The frame as drawn, made at its first use; null while there is nothing to show.
  Drawn* drawnAt(int frame) {
    auto it = drawn_.find(frame);
    if (it == drawn_.end()) {
      Drawn made = draw(movie ? movie->currentPixmap() : still);
      if (made.pixmap.isNull()) return nullptr;
      it = drawn_.insert(frame, std::move(made));
    }
    return &*it;
  }

  const QImage& composite(Drawn& drawn) const {
    if (drawn.composite.isNull()) {
      drawn.composite = beneath_.image();
      QPainter p(&drawn.composite);
      p.drawPixmap(drawn.where.topLeft(), drawn.pixmap);
    }
    return drawn.composite;
  }

  Drawn draw(QPixmap source) const {
    if (source.isNull()) return {};
    QSize own = natural.isEmpty() ? source.size() : natural;
    if (magnification != 1) own = (QSizeF(own) * magnification).toSize();
    QSize target = own;
    switch (scaling) {
      case axesIndependently:
        target = size();
        break;
      case none:
        break;
      case proportionallyUpOrDown:
        target = own.scaled(size(), Qt::KeepAspectRatio);
        break;
      default:
        if (own.width() > width() || own.height() > height())
          target = own.scaled(size(), Qt::KeepAspectRatio);
        break;
    }
    QRect where(QPoint((width() - target.width()) / 2, (height() - target.height()) / 2), target);
    if (target.isEmpty()) return {};
    const qreal ratio = devicePixelRatioF();
    QPixmap shown(target * ratio);
    shown.setDevicePixelRatio(ratio);
    shown.fill(Qt::transparent);
    QPainter p(&shown);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect all(QPoint(0, 0), target);
    p.drawPixmap(all, source);
    if (tint.isValid()) {
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      p.fillRect(all, tint);
    }
    p.end();
    return {where, shown};
  }

  // On X11 the frames over what lies beneath are kept by the server, and a frame change shows the
  // next one there without a repaint of Qt's. False where they cannot be.
  bool showOnServer(int frame) {
    Drawn* drawn = drawnAt(frame);
    if (!drawn) return false;
    if (!server_.show(*window(), beneath_.inWindow(), frame, [&] { return composite(*drawn); })) return false;
    drawn->composite = QImage();  // the server keeps it
    return true;
  }

  // The pixels where two drawn frames differ, in the frames' own coordinates.
  static QRect changed(const QPixmap& a, const QPixmap& b) {
    const QImage x = a.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (x.size() != y.size()) return QRect(QPoint(0, 0), a.deviceIndependentSize().toSize());
    int top = x.height(), bottom = -1, left = x.width(), right = -1;
    for (int row = 0; row < x.height(); ++row) {
      auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
      auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
      for (int col = 0; col < x.width(); ++col) {
        if (p[col] == q[col]) continue;
        top = std::min(top, row);
        bottom = row;
        left = std::min(left, col);
        right = std::max(right, col);
      }
    }
    if (bottom < 0) return {};
    const qreal ratio = a.devicePixelRatio();
    // In device-independent pixels, rounded outwards.
    return QRect(QPoint(int(left / ratio), int(top / ratio)),
                 QPoint(int(std::ceil((right + 1) / ratio)) - 1, int(std::ceil((bottom + 1) / ratio)) - 1));
  }

  // By frame number (-1: the still image).
  QHash<int, Drawn> drawn_;
  // Where one drawn frame differs from another, by (from, to).
  QHash<QPair<int, int>, QRect> changes_;
  QRect shownAt_;       // where the last paint put the image
  int scheduled_ = -1;  // the frame the screen shows once the repaints asked for are done
  Backdrop beneath_;
  ServerFrames server_;
};

void load(ImageWidget& w, const ui::ImageView& view, Renderer& renderer) {
  if (w.movie) {
    w.movie->stop();
    w.movie->deleteLater();
    w.movie = nullptr;
  }
  w.still = QPixmap();
  w.forgetDrawn();
  if (!view.image()) return;
  const ui::Image& image = *view.image();
  if (auto file = imageFile(image, renderer)) {
    std::unique_ptr<QImageReader> reader = imageReader(*file);
    if (reader->supportsAnimation() && reader->imageCount() != 1) {
      w.movie = new QMovie(*file, QByteArray(), &w);
      // Decoded once: a looping animation then costs a paint a frame, not a decode as well.
      w.movie->setCacheMode(QMovie::CacheAll);
      QObject::connect(w.movie, &QMovie::frameChanged, &w, [&w] { w.frameChanged(); });
      w.movie->jumpToFrame(0);
      return;
    }
  }
  w.still = loadPixmap(image, renderer);
}

}  // namespace

ViewRenderer imageViewRenderer() {
  ViewRenderer r;
  r.make = [](ui::View&, QWidget* parent, Renderer&) -> QWidget* { return new ImageWidget(parent); };
  r.update = [](ui::View& v, QWidget& w, Renderer& renderer) {
    auto* image = dynamic_cast<ImageWidget*>(&w);
    if (!image) return false;
    auto& model = static_cast<ui::ImageView&>(v);
    bool repaint = false;
    QString key = model.image() ? qText(model.image()->description()) : QString();
    if (image->key != key) {
      image->key = key;
      load(*image, model, renderer);
      repaint = true;
    }
    QSize natural =
        model.image() ? QSize(px(model.image()->size.width), px(model.image()->size.height)) : QSize();
    QColor tint;
    if (model.contentTintColor)
      tint = Renderer::qColor(*model.contentTintColor);
    else if (model.image() && model.image()->isTemplate)
      tint = houseStyle().text;
    if (image->natural != natural || image->scaling != model.imageScaling || image->tint != tint ||
        image->magnification != model.imageMagnification) {
      image->natural = natural;
      image->scaling = model.imageScaling;
      image->magnification = model.imageMagnification;
      image->tint = tint;
      image->forgetDrawn();
      repaint = true;
    }
    if (QMovie* movie = image->movie) {
      // Plays only while on and shown, so hidden animations cost nothing.
      bool play = model.animates() && !model.isHiddenOrHasHiddenAncestor();
      if (play && movie->state() != QMovie::Running) movie->start();
      if (!play && movie->state() == QMovie::Running) movie->setPaused(true);
    }
    if (repaint) image->update();
    applyLook(w, v, Css());
    image->refreshed();
    return true;
  };
  return r;
}

}  // namespace desktop
