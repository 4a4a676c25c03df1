// Images, still and animated.
#include <QImageReader>
#include <QMovie>
#include <QPainter>

#include "platform/desktop/renderer.h"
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
  int scaling = proportionallyDown;
  QColor tint;  // invalid: drawn as it is

 protected:
  void paintEvent(QPaintEvent*) override {
    QPixmap source = movie ? movie->currentPixmap() : still;
    if (source.isNull()) return;
    QSize own = natural.isEmpty() ? source.size() : natural;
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
    if (tint.isValid()) {
      QPixmap tinted(source.size());
      tinted.fill(Qt::transparent);
      QPainter t(&tinted);
      t.drawPixmap(0, 0, source);
      t.setCompositionMode(QPainter::CompositionMode_SourceIn);
      t.fillRect(tinted.rect(), tint);
      t.end();
      source = tinted;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(where, source);
  }
};

void load(ImageWidget& w, const ui::ImageView& view, Renderer& renderer) {
  if (w.movie) {
    w.movie->stop();
    w.movie->deleteLater();
    w.movie = nullptr;
  }
  w.still = QPixmap();
  if (!view.image()) return;
  const ui::Image& image = *view.image();
  if (auto file = imageFile(image, renderer)) {
    QImageReader reader(*file);
    if (reader.supportsAnimation() && reader.imageCount() != 1) {
      w.movie = new QMovie(*file, QByteArray(), &w);
      // Decoded once: a looping animation then costs a paint a frame, not a decode as well.
      w.movie->setCacheMode(QMovie::CacheAll);
      QObject::connect(w.movie, &QMovie::frameChanged, &w, [&w] { w.update(); });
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
    if (image->natural != natural || image->scaling != model.imageScaling || image->tint != tint) {
      image->natural = natural;
      image->scaling = model.imageScaling;
      image->tint = tint;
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
    return true;
  };
  return r;
}

}  // namespace desktop
