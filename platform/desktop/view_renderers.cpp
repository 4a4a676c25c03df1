// Plain views and boxes, and what every control renderer shares: layers, images, rich text and
// the hand-over of user input to the main queue.
#include <QEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QUrl>
#include <climits>

#include "platform/desktop/renderer.h"
#include "platform/desktop/widget_support.h"
#include "platform/os/runloop.h"
#include "platform/ui/box.h"
#include "platform/ui/window.h"

namespace desktop {
namespace {

// Number of inputs posted from a widget that the main queue has not run yet. It is a dynamic
// property, so a widget of any class can carry it.
constexpr const char* kPending = "quorvelPendingInput";
// Set when that number falls to zero and cleared by takeSettled.
constexpr const char* kSettled = "quorvelInputSettled";

// Negative values come out as 0px, since a negative length would be no use for a border, radius or
// font size.
QString pxText(double v) { return QStringLiteral("%1px").arg(std::max(0, px(v))); }

// A border is at least a pixel wide.
QString borderText(double width, const ui::Color& color) {
  // A width of 0.4 is raised to 1 before it is converted. Callers leave out the border themselves
  // when its width is 0 or less.
  return QStringLiteral("%1 solid %2").arg(pxText(std::max(1.0, width)), rgbaText(color));
}

QString familyList(const std::string& family) {
  QStringList names = houseStyle().families(family);
  // Quotes inside a name are removed before it is wrapped in quotes, so that a name cannot end its
  // own quoted part early and break the list.
  for (auto& n : names) n = QLatin1Char('\'') + QString(n).remove(QLatin1Char('\'')) + QLatin1Char('\'');
  return names.join(QLatin1Char(','));
}

// Tells the model about keyboard focus the user moved into a widget.
class FocusReporter : public QObject {
 public:
  FocusReporter(std::weak_ptr<ui::View> view, QObject* parent) : QObject(parent), view_(std::move(view)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn) {
      // The model hears of the focus later, from the main queue, not inside Qt's event delivery.
      // The view is held weakly because by then it may be gone or have left its window.
      os::DispatchQueue::main().async([weak = view_] {
        auto view = weak.lock();
        if (!view || !view->window()) return;
        // Nothing is left to do when the model already names this view, as when
        // followFirstResponder moved the focus here in the first place.
        if (view->window()->firstResponder() != view.get()) view->window()->makeFirstResponder(view.get());
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::weak_ptr<ui::View> view_;
};

// --- View: a plain widget painting its layer.
class ViewWidget : public QWidget, public DrawnByStyle {
 public:
  using QWidget::QWidget;
};

// --- Box: a frame with its fill and border; a separator is a hairline across its long side.
class BoxWidget : public QFrame, public DrawnByStyle {
 public:
  using QFrame::QFrame;
  bool separator = false;
  QColor lineColor;
  // A separator's line comes from paintEvent, so the style sheet alone does not give its whole
  // look.
  bool drawnByStyleAlone() const override { return !separator; }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);
    if (!separator) return;
    QPainter p(this);
    // The longer side sets the direction: 200x5 gives a horizontal line at y = 2, 5x200 a vertical
    // one at x = 2. A square counts as horizontal.
    if (width() >= height())
      p.fillRect(QRect(0, height() / 2, width(), 1), lineColor);
    else
      p.fillRect(QRect(width() / 2, 0, 1, height()), lineColor);
  }
};

// Sets only what the layer really has, so a missing layer, a zero border or a zero radius leaves
// the caller's own values in css alone.
void addLayer(Css& css, const ui::Layer* layer) {
  if (!layer) return;
  if (layer->backgroundColor) css.set(QStringLiteral("background-color"), rgbaText(*layer->backgroundColor));
  if (layer->borderWidth > 0)
    css.set(QStringLiteral("border"), borderText(layer->borderWidth, layer->borderColor));
  if (layer->cornerRadius > 0) css.set(QStringLiteral("border-radius"), pxText(layer->cornerRadius));
}

void applyShadow(QWidget& w, const ui::Layer* layer) {
  bool wanted = layer && layer->shadowOpacity > 0 && layer->shadowColor.alphaComponent() > 0;
  QString key;
  if (wanted)
    key = QStringLiteral("%1|%2|%3|%4|%5")
              .arg(rgbaText(layer->shadowColor))
              .arg(layer->shadowOpacity)
              .arg(layer->shadowOffset.width)
              .arg(layer->shadowOffset.height)
              .arg(layer->shadowRadius);
  // The key holds everything the effect is made from, so an unchanged shadow stops here and keeps
  // its effect object. No shadow gives an empty key, which also matches a new widget that never
  // had the property.
  if (w.property("quorvelShadow").toString() == key) return;
  w.setProperty("quorvelShadow", key);
  if (!wanted) {
    // Only a drop shadow is taken off; a graphics effect of another kind stays in place.
    if (dynamic_cast<QGraphicsDropShadowEffect*>(w.graphicsEffect())) w.setGraphicsEffect(nullptr);
    return;
  }
  auto* effect = new QGraphicsDropShadowEffect(&w);
  effect->setColor(shadowColorOf(*layer));
  // The model's radius is a blur's extent; Qt's blur radius spreads about half as far.
  effect->setBlurRadius(std::max(0.0, layer->shadowRadius * 2));
  effect->setOffset(shadowOffsetOf(*layer));
  // The widget takes ownership of the new effect and deletes the one it had, so a changed shadow
  // needs no removal first.
  w.setGraphicsEffect(effect);
}

}  // namespace

// Shrinks the font a pixel at a time until the text fits or the body size is reached, and returns
// it then even if the text is still too large. A font that starts at or below the body size comes
// back unchanged, as does one set in points, whose pixelSize is -1.
QFont fitFont(QFont f, const QString& text, QSize box, bool wrap) {
  const int floor = std::max(1, px(houseStyle().bodySize));
  while (f.pixelSize() > floor) {
    QFontMetrics m(f);
    // The rectangle is as wide as the box but practically endless in height, so the result tells
    // the height the text needs. Half of INT_MAX leaves room for sums inside Qt without overflow.
    QRect need = m.boundingRect(QRect(0, 0, std::max(1, box.width()), INT_MAX / 2),
                                wrap ? int(Qt::TextWordWrap) : 0, text);
    // Wrapped text is judged by its height alone. Without wrapping the width counts too: text 120
    // wide in a box 100 wide goes on shrinking even when its height fits.
    if (need.height() <= box.height() && (wrap || need.width() <= box.width())) break;
    f.setPixelSize(f.pixelSize() - 1);
  }
  return f;
}

void applyLook(QWidget& w, const ui::View& view, Css css) {
  addLayer(css, view.layer());
  // The rule is bound to the widget's object name, because a bare style sheet would reach its
  // child widgets as well. The widget therefore needs its name before this runs.
  setStyle(w, css.empty() ? QString() : QStringLiteral("#%1 { %2}").arg(w.objectName(), css.body()));
  applyShadow(w, view.layer());
}

// Gives a path only when it names an existing file, so callers can go straight on to open it. In
// all other cases they get nullopt and use their own fallback.
std::optional<QString> imageFile(const ui::Image& image, Renderer& renderer) {
  if (!renderer.imagePath) return std::nullopt;
  std::optional<std::string> path = renderer.imagePath(image);
  if (!path || path->empty() || !QFileInfo(qText(*path)).isFile()) return std::nullopt;
  return qText(*path);
}

QPixmap networkPixmap(QSize size) {
  // The first name the icon theme knows wins. If it knows none, a globe is drawn below from a
  // circle, a narrower ellipse and a middle line.
  for (const char* themed : {"network-workgroup", "network-wired", "applications-internet"}) {
    QIcon icon = QIcon::fromTheme(QString::fromLatin1(themed));
    if (!icon.isNull()) return icon.pixmap(size);
  }
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The line grows with the image: a width of 28 gives a pen of 2, while 14 or less stays at 1.
  p.setPen(QPen(houseStyle().mutedText, std::max(1.0, size.width() / 14.0)));
  p.setBrush(Qt::NoBrush);
  const QRectF box = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1.5, 1.5, -1.5, -1.5);
  p.drawEllipse(box);
  p.drawEllipse(box.adjusted(box.width() * 0.3, 0, -box.width() * 0.3, 0));
  p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
  return pixmap;
}

QPixmap systemImagePixmap(const std::string& name, QSize size) {
  if (name == "NSImageNameNetwork" && !size.isEmpty()) return networkPixmap(size);
  const bool play = name == "NSTouchBarPlayTemplate";
  const bool stop = name == "NSTouchBarRecordStopTemplate";
  // An unknown name or an empty size gives a null pixmap, which loadPixmap passes on as no image.
  if ((!play && !stop) || size.isEmpty()) return {};
  // Drawn black on clear: template images take their colour from the tint.
  QPixmap pixmap(size);
  // A new QPixmap has undefined content, so it has to be cleared before anything is drawn on it.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  // A fifth is left free on each side: in a 20x20 image the shape runs from 4 to 16.
  const QRectF box =
      QRectF(QPointF(0, 0), QSizeF(size))
          .adjusted(size.width() * 0.2, size.height() * 0.2, -size.width() * 0.2, -size.height() * 0.2);
  if (play) {
    const QPointF corners[] = {box.topLeft(), QPointF(box.right(), box.center().y()), box.bottomLeft()};
    p.drawPolygon(corners, 3);
  } else {
    p.drawRoundedRect(box, box.width() * 0.15, box.height() * 0.15);
  }
  return pixmap;
}

// Tries the format the suffix names first, with detection off, and lets Qt look at the content
// only if that fails. A file with the wrong suffix can thus still be read. The reader returned
// last may be unable to read the file, which shows up as a null image.
std::unique_ptr<QImageReader> imageReader(const QString& file) {
  auto named = std::make_unique<QImageReader>(file, QFileInfo(file).suffix().toLower().toLatin1());
  named->setAutoDetectImageFormat(false);
  if (named->canRead()) return named;
  return std::make_unique<QImageReader>(file);
}

// A file found by imageFile goes before the drawn, theme and file icons, whatever the image's
// source. Only such files reach the pixmap cache; the other branches return before it.
QPixmap loadPixmap(const ui::Image& image, Renderer& renderer) {
  QSize wanted(px(image.size.width), px(image.size.height));
  QString file;
  if (auto path = imageFile(image, renderer)) {
    file = *path;
  } else if (image.source == ui::Image::Source::system) {
    return systemImagePixmap(image.name, wanted.isEmpty() ? QSize(16, 16) : wanted);
  } else if (image.source == ui::Image::Source::themeIcon) {
    const QSize at = wanted.isEmpty() ? QSize(32, 32) : wanted;
    const QString name = qText(image.name);
    // Desktop entries may name an icon file by its absolute path instead of a theme name.
    QIcon icon = name.startsWith(QLatin1Char('/')) ? (QFileInfo(name).isFile() ? QIcon(name) : QIcon())
                                                   : QIcon::fromTheme(name);
    if (icon.isNull()) icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    return icon.isNull() ? QPixmap() : icon.pixmap(at);
  } else if (image.source == ui::Image::Source::fileIcon && QFileInfo::exists(qText(image.name))) {
    QIcon icon = QFileIconProvider().icon(QFileInfo(qText(image.name)));
    return icon.pixmap(wanted.isEmpty() ? QSize(32, 32) : wanted);
  } else {
    return {};
  }
  // The cached pixmap is already scaled, so the size belongs to the key: one file wanted at 16x16
  // and at 32x32 makes two entries. An image without a size is kept under its own key at the
  // file's natural size.
  QString key = QStringLiteral("quorvel:%1:%2x%3").arg(file).arg(wanted.width()).arg(wanted.height());
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  std::unique_ptr<QImageReader> reader = imageReader(file);
  // Scaling while reading lets a vector format be drawn at its final size instead of being
  // stretched afterwards.
  if (!wanted.isEmpty()) reader->setScaledSize(wanted);
  QImage read = reader->read();
  // A failed read is not cached, so the next call tries the file again.
  if (read.isNull()) return {};
  pixmap = QPixmap::fromImage(std::move(read));
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

QString richText(const ui::AttributedString& text, Renderer& renderer) {
  // pre-wrap keeps the model's spaces and line breaks as they are.
  QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
  for (const auto& run : text.runs) {
    if (run.attachment) {
      QString file;
      QSize size(px(run.attachment->size.width), px(run.attachment->size.height));
      if (auto path = imageFile(*run.attachment, renderer)) {
        file = *path;
        // An attachment without a usable size takes the one the file itself states.
        if (size.isEmpty()) size = imageReader(file)->size();
      }
      if (file.isEmpty() || size.isEmpty()) continue;  // a missing image shows nothing
      html += QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\" style=\"vertical-align: middle\">")
                  .arg(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded).toHtmlEscaped())
                  .arg(size.width())
                  .arg(size.height());
      continue;
    }
    if (run.text.empty()) continue;
    QStringList style;
    if (run.foregroundColor) style << QStringLiteral("color:%1").arg(rgbaText(*run.foregroundColor));
    if (run.font) {
      // familyList uses single quotes because this text ends up inside a style attribute in double
      // quotes.
      style << QStringLiteral("font-family:%1").arg(familyList(run.font->family));
      if (run.font->size > 0) style << QStringLiteral("font-size:%1").arg(pxText(run.font->size));
      style << QStringLiteral("font-weight:%1").arg(run.font->bold ? 700 : 400);
    }
    if (run.underline) style << QStringLiteral("text-decoration:underline");
    // Escaping keeps characters such as < and & in the model's text from being read as markup.
    QString escaped = qText(run.text).toHtmlEscaped();
    if (style.isEmpty())
      html += escaped;
    else
      html += QStringLiteral("<span style=\"%1\">%2</span>").arg(style.join(QLatin1Char(';')), escaped);
  }
  html += QStringLiteral("</span>");
  return html;
}

// Counts the input as pending at once and applies it later on the main queue. In between the model
// still holds its old value, so an update should ask hasPendingInput before copying that value
// over the user's choice.
void postInput(QWidget& w, std::weak_ptr<ui::View> view, std::function<void(ui::View&)> apply) {
  w.setProperty(kPending, w.property(kPending).toInt() + 1);
  QPointer<QWidget> guard(&w);
  // View and widget may vanish independently. Without the view the input is dropped but still
  // counted off; without the widget it still reaches the model. The widget is checked after apply,
  // which may itself have removed it.
  os::DispatchQueue::main().async([guard, weak = std::move(view), apply = std::move(apply)] {
    if (auto v = weak.lock()) apply(*v);
    if (!guard) return;
    int left = guard->property(kPending).toInt() - 1;
    guard->setProperty(kPending, std::max(0, left));
    // Two quick inputs make the count 2: the first to run leaves 1, and only the second, leaving
    // 0, sets the mark.
    if (left <= 0) guard->setProperty(kSettled, true);
  });
}

bool hasPendingInput(const QWidget& w) { return w.property(kPending).toInt() > 0; }

// Reading clears the mark, so each settling is reported to one caller only.
bool takeSettled(QWidget& w) {
  if (!w.property(kSettled).toBool()) return false;
  w.setProperty(kSettled, false);
  return true;
}

// The widget is the filter's parent and deletes it. Each call adds another filter, so one call per
// widget is enough.
void reportFocus(QWidget& w, ui::View& view) { w.installEventFilter(new FocusReporter(view.weakSelf(), &w)); }

// `was` is the caller's memory of the last refresh. The focus moves only when the view becomes
// first responder, not while it stays so; otherwise each refresh would pull back a focus the user
// has just moved elsewhere.
bool followFirstResponder(QWidget& w, ui::View& view, bool& was) {
  ui::Window* window = view.window();
  bool is = window && window->firstResponder() == &view;
  bool became = is && !was;
  was = is;
  if (became && !w.hasFocus()) w.setFocus(Qt::OtherFocusReason);
  return became;
}

ViewRenderer viewRenderer() {
  ViewRenderer r;
  r.make = [](ui::View&, QWidget* parent, Renderer&) -> QWidget* {
    auto* w = new ViewWidget(parent);
    // The class has no paintEvent of its own, so this asks Qt to paint the background the style
    // sheet gives.
    w->setAttribute(Qt::WA_StyledBackground, true);
    return w;
  };
  r.update = [](ui::View& v, QWidget& w, Renderer&) {
    // False means the widget is not of the class this renderer makes and cannot be updated in
    // place.
    if (!dynamic_cast<ViewWidget*>(&w)) return false;
    applyLook(w, v, Css());
    return true;
  };
  return r;
}

ViewRenderer boxRenderer() {
  ViewRenderer r;
  r.make = [](ui::View&, QWidget* parent, Renderer&) -> QWidget* { return new BoxWidget(parent); };
  r.update = [](ui::View& v, QWidget& w, Renderer&) {
    auto* frame = dynamic_cast<BoxWidget*>(&w);
    if (!frame) return false;
    auto& box = static_cast<ui::Box&>(v);
    Css css;
    bool separator = box.boxType == ui::BoxType::separator && !box.isTransparent;
    QColor line = houseStyle().controlBorder;
    // The line is painted by hand, outside the style sheet, so a change of kind or colour has to
    // ask for a repaint itself. The colour is compared too, as the house style's may change.
    if (frame->separator != separator || frame->lineColor != line) {
      frame->separator = separator;
      frame->lineColor = line;
      frame->update();
    }
    if (box.boxType == ui::BoxType::primary && !box.isTransparent) {
      QColor fill = houseStyle().text;
      // 13 of 255 lays the text colour on at about 5 percent, so the tint follows the style's text
      // colour.
      fill.setAlpha(0x0d);
      css.set(QStringLiteral("background-color"), cssColor(fill))
          .set(QStringLiteral("border"),
               QStringLiteral("1px solid %1").arg(cssColor(houseStyle().controlBorder)))
          .set(QStringLiteral("border-radius"), pxText(houseStyle().panelRadius));
    }
    // Only what would show is set: a fully clear colour, a zero width or a zero radius leaves its
    // property out.
    if (box.boxType == ui::BoxType::custom && !box.isTransparent) {
      if (box.fillColor().alphaComponent() > 0)
        css.set(QStringLiteral("background-color"), rgbaText(box.fillColor()));
      if (box.borderWidth > 0 && box.borderColor.alphaComponent() > 0)
        css.set(QStringLiteral("border"), borderText(box.borderWidth, box.borderColor));
      if (box.cornerRadius > 0) css.set(QStringLiteral("border-radius"), pxText(box.cornerRadius));
    }
    applyLook(w, v, std::move(css));
    return true;
  };
  return r;
}

}  // namespace desktop
