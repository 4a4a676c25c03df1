#include "platform/desktop/renderer.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cmath>

#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "platform/ui/backend.h"
#include "platform/ui/control.h"

namespace desktop {
namespace {

int px(double v) { return static_cast<int>(std::lround(v)); }

QString rgbaText(const ui::Color& c) {
  ui::Rgba k = c.components();
  auto ch = [](double v) { return px(std::clamp(v, 0.0, 1.0) * 255); };
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(ch(k.red)).arg(ch(k.green)).arg(ch(k.blue)).arg(ch(k.alpha));
}

QString qText(const std::string& s) { return QString::fromStdString(s); }

Qt::Alignment qAlignment(ui::TextAlignment a) {
  switch (a) {
    case ui::TextAlignment::center:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case ui::TextAlignment::right:
      return Qt::AlignRight | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

void applyFont(QWidget& w, const ui::Control& c) {
  QFont f = w.font();
  if (c.font().size > 0) f.setPointSizeF(c.font().size);
  f.setBold(c.font().bold);
  w.setFont(f);
}

void setStyle(QWidget& w, const QString& style) {
  if (w.styleSheet() != style) w.setStyleSheet(style);
}

// --- View: a plain widget painting its layer.
ViewRenderer viewRenderer() {
  ViewRenderer r;
  r.make = [](ui::View&, QWidget* parent, Renderer&) {
    auto* w = new QWidget(parent);
    w->setAttribute(Qt::WA_StyledBackground, true);
    return w;
  };
  r.update = [](ui::View& v, QWidget& w, Renderer&) {
    setStyle(w, Renderer::layerStyle(w, v.layer()));
    return true;
  };
  return r;
}

// --- Box: a frame with its fill and border.
ViewRenderer boxRenderer() {
  ViewRenderer r;
  r.make = [](ui::View&, QWidget* parent, Renderer&) { return new QFrame(parent); };
  r.update = [](ui::View& v, QWidget& w, Renderer&) {
    auto& box = static_cast<ui::Box&>(v);
    QString style;
    if (!box.isTransparent) {
      style = QStringLiteral("#%1 { background-color: %2; border: %3px solid %4; border-radius: %5px; }")
                  .arg(w.objectName(), rgbaText(box.fillColor()))
                  .arg(box.borderWidth)
                  .arg(rgbaText(box.borderColor))
                  .arg(box.cornerRadius);
    }
    setStyle(w, style);
    return true;
  };
  return r;
}

// --- TextField: a label, or a line edit when editable.
ViewRenderer textFieldRenderer() {
  ViewRenderer r;
  r.make = [](ui::View& v, QWidget* parent, Renderer&) -> QWidget* {
    auto& field = static_cast<ui::TextField&>(v);
    if (!field.isEditable()) {
      auto* label = new QLabel(parent);
      label->setWordWrap(field.maximumNumberOfLines != 1);
      return label;
    }
    auto* edit = new QLineEdit(parent);
    std::weak_ptr<ui::View> weak = v.weakSelf();
    QPointer<QLineEdit> guard(edit);
    // Edits the model has not taken yet: an update does not put the old text back meanwhile.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [weak, guard](const QString& text) {
      guard->setProperty("pendingEdits", guard->property("pendingEdits").toInt() + 1);
      os::DispatchQueue::main().async([weak, guard, typed = text.toStdString()] {
        if (guard) guard->setProperty("pendingEdits", guard->property("pendingEdits").toInt() - 1);
        if (auto view = weak.lock()) static_cast<ui::TextField&>(*view).userTyped(typed);
      });
    });
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [weak] {
      os::DispatchQueue::main().async([weak] {
        if (auto view = weak.lock()) static_cast<ui::TextField&>(*view).userEndEditing();
      });
    });
    return edit;
  };
  r.update = [](ui::View& v, QWidget& w, Renderer&) {
    auto& field = static_cast<ui::TextField&>(v);
    QString color =
        field.textColor ? QStringLiteral("color: %1;").arg(rgbaText(*field.textColor)) : QString();
    QString background = field.drawsBackground && field.backgroundColor
                             ? QStringLiteral("background-color: %1;").arg(rgbaText(*field.backgroundColor))
                             : QString();
    if (auto* label = qobject_cast<QLabel*>(&w)) {
      if (field.isEditable()) return false;
      QString text = qText(field.displayText());
      if (label->text() != text) label->setText(text);
      label->setAlignment(qAlignment(field.alignment()));
      label->setTextInteractionFlags(field.isSelectable() ? Qt::TextSelectableByMouse
                                                          : Qt::NoTextInteraction);
      applyFont(*label, field);
      setStyle(*label, QStringLiteral("#%1 { %2 %3 }").arg(w.objectName(), color, background));
      return true;
    }
    auto* edit = qobject_cast<QLineEdit*>(&w);
    if (!edit || !field.isEditable()) return false;
    QString text = qText(field.stringValue());
    if (edit->property("pendingEdits").toInt() <= 0 && edit->text() != text) edit->setText(text);
    edit->setEchoMode(field.isSecure() ? QLineEdit::Password : QLineEdit::Normal);
    edit->setPlaceholderText(qText(field.placeholderString()));
    edit->setEnabled(field.isEnabled());
    edit->setFrame(field.isBordered() || field.isBezeled);
    edit->setAlignment(qAlignment(field.alignment()));
    applyFont(*edit, field);
    setStyle(*edit, QStringLiteral("#%1 { %2 %3 }").arg(w.objectName(), color, background));
    return true;
  };
  return r;
}

// --- Button: push button, check box or radio button; a click is the model's performClick.
enum class ButtonWidget { push, check, radio };
ButtonWidget buttonWidgetFor(ui::ButtonKind kind) {
  switch (kind) {
    case ui::ButtonKind::checkBox:
      return ButtonWidget::check;
    case ui::ButtonKind::radio:
      return ButtonWidget::radio;
    default:
      return ButtonWidget::push;
  }
}

ViewRenderer buttonRenderer() {
  ViewRenderer r;
  r.make = [](ui::View& v, QWidget* parent, Renderer&) -> QWidget* {
    auto& button = static_cast<ui::Button&>(v);
    QAbstractButton* b = nullptr;
    switch (buttonWidgetFor(button.kind())) {
      case ButtonWidget::check:
        b = new QCheckBox(parent);
        break;
      case ButtonWidget::radio:
        b = new QRadioButton(parent);
        // Radio groups are the model's business, not the parent widget's.
        b->setAutoExclusive(false);
        break;
      case ButtonWidget::push:
        b = new QPushButton(parent);
        break;
    }
    b->setProperty("buttonWidget", static_cast<int>(buttonWidgetFor(button.kind())));
    std::weak_ptr<ui::View> weak = v.weakSelf();
    QPointer<QAbstractButton> guard(b);
    QObject::connect(b, &QAbstractButton::clicked, b, [weak, guard] {
      auto view = weak.lock();
      if (!view) return;
      auto& model = static_cast<ui::Button&>(*view);
      model.performClick();
      // The model owns the state: a toggle it refused is undone here.
      if (guard && guard->isCheckable()) guard->setChecked(model.isOn());
    });
    return b;
  };
  r.update = [](ui::View& v, QWidget& w, Renderer& renderer) {
    auto& button = static_cast<ui::Button&>(v);
    auto* b = qobject_cast<QAbstractButton*>(&w);
    if (!b || b->property("buttonWidget").toInt() != static_cast<int>(buttonWidgetFor(button.kind())))
      return false;
    QString title = qText(button.title());
    if (b->text() != title) b->setText(title);
    b->setEnabled(button.isEnabled());
    if (b->isCheckable() && b->isChecked() != button.isOn()) b->setChecked(button.isOn());
    if (auto* push = qobject_cast<QPushButton*>(b)) {
      push->setFlat(!button.isBordered);
      if (button.keyEquivalent() == "\r") push->setDefault(true);
    }
    QIcon icon;
    if (button.image() && button.imagePosition() != ui::ImagePosition::noImage && renderer.imagePath) {
      if (auto path = renderer.imagePath(*button.image())) icon = QIcon(qText(*path));
    }
    b->setIcon(icon);
    applyFont(*b, button);
    return true;
  };
  return r;
}

// --- ImageView: a label with the image's pixmap, or a movie for an animated image.
ViewRenderer imageViewRenderer() {
  ViewRenderer r;
  r.make = [](ui::View&, QWidget* parent, Renderer&) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
  };
  r.update = [](ui::View& v, QWidget& w, Renderer& renderer) {
    auto& imageView = static_cast<ui::ImageView&>(v);
    auto* label = qobject_cast<QLabel*>(&w);
    if (!label) return false;
    QString key = imageView.image() ? qText(imageView.image()->description()) : QString();
    QString shown = label->property("imageKey").toString();
    if (key != shown) {
      label->setProperty("imageKey", key);
      if (QMovie* old = label->movie()) {
        label->setMovie(nullptr);
        old->deleteLater();
      }
      label->setPixmap(QPixmap());
      std::optional<std::string> path;
      if (imageView.image() && renderer.imagePath) path = renderer.imagePath(*imageView.image());
      if (path) {
        QString file = qText(*path);
        if (imageView.image()->animated || file.endsWith(QStringLiteral(".gif"), Qt::CaseInsensitive)) {
          auto* movie = new QMovie(file, QByteArray(), label);
          label->setMovie(movie);
        } else {
          label->setPixmap(QPixmap(file));
        }
      }
    }
    label->setScaledContents(imageView.imageScaling != 2);  // 2: no scaling
    if (QMovie* movie = label->movie()) {
      bool play = imageView.animates();
      if (play && movie->state() != QMovie::Running) movie->start();
      if (!play && movie->state() == QMovie::Running) movie->setPaused(true);
      if (!play && movie->state() == QMovie::NotRunning) movie->jumpToFrame(0);
    }
    return true;
  };
  return r;
}

// A user's close of the Qt window is the model window's user close, run on the main queue; the
// widget stays until the model hides the window.
class CloseFilter : public QObject {
 public:
  CloseFilter(std::weak_ptr<ui::Responder> window, QObject* parent)
      : QObject(parent), window_(std::move(window)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
    event->ignore();
    os::DispatchQueue::main().async([weak = window_] {
      if (auto window = weak.lock()) static_cast<ui::Window&>(*window).performUserClose();
    });
    return true;
  }

 private:
  std::weak_ptr<ui::Responder> window_;
};

std::optional<std::string> bundleImagePath(const ui::Image& image) {
  if (image.source == ui::Image::Source::file) return image.name;
  if (image.source != ui::Image::Source::bundle || !os::Host::isInstalled()) return std::nullopt;
  const os::Bundle& bundle = os::Host::current().bundle();
  for (const char* type : {"png", "gif", ""}) {
    if (auto path = bundle.pathForResource(image.name, type)) return path;
  }
  return std::nullopt;
}

}  // namespace

Renderer::Renderer() : imagePath(bundleImagePath) {
  registerRenderer<ui::View>(viewRenderer());
  registerRenderer<ui::Box>(boxRenderer());
  registerRenderer<ui::TextField>(textFieldRenderer());
  registerRenderer<ui::Button>(buttonRenderer());
  registerRenderer<ui::ImageView>(imageViewRenderer());
}

Renderer::~Renderer() {
  for (auto& entry : windows_) delete entry.second.widget.data();
}

QColor Renderer::qColor(const ui::Color& c) {
  ui::Rgba k = c.components();
  return QColor::fromRgbF(static_cast<float>(k.red), static_cast<float>(k.green), static_cast<float>(k.blue),
                          static_cast<float>(k.alpha));
}

QString Renderer::layerStyle(const QWidget& widget, const ui::Layer* layer) {
  if (!layer) return {};
  QString body;
  if (layer->backgroundColor)
    body += QStringLiteral("background-color: %1;").arg(rgbaText(*layer->backgroundColor));
  if (layer->borderWidth > 0)
    body +=
        QStringLiteral("border: %1px solid %2;").arg(layer->borderWidth).arg(rgbaText(layer->borderColor));
  if (layer->cornerRadius > 0) body += QStringLiteral("border-radius: %1px;").arg(layer->cornerRadius);
  if (body.isEmpty()) return {};
  return QStringLiteral("#%1 { %2 }").arg(widget.objectName(), body);
}

const ViewRenderer* Renderer::rendererFor(const ui::View& view) const {
  for (auto it = renderers_.rbegin(); it != renderers_.rend(); ++it) {
    if (it->matches && it->matches(view)) return &*it;
  }
  return nullptr;
}

QWidget* Renderer::renderView(ui::View& view, QWidget* parent, double parentHeight) {
  const ViewRenderer* renderer = rendererFor(view);
  if (!renderer) return nullptr;
  Node& node = views_[&view];
  // A node left by a freed view at the same address, or made by another renderer, is made again.
  bool stale = !node.widget || node.renderer != renderer || node.view.lock().get() != &view ||
               node.widget->parentWidget() != parent;
  if (!stale && !renderer->update(view, *node.widget, *this)) stale = true;
  if (stale) {
    delete node.widget.data();
    QWidget* w = renderer->make(view, parent, *this);
    w->setObjectName(QStringLiteral("qv%1").arg(++nextName_));
    node.widget = w;
    node.view = view.weakSelf();
    node.renderer = renderer;
    renderer->update(view, *w, *this);
  }
  node.seen = true;
  QWidget* w = node.widget;

  const ui::Rect& f = view.frame();
  QRect geometry(px(f.minX()), px(parentHeight - f.maxY()), px(f.width()), px(f.height()));
  if (w->geometry() != geometry) w->setGeometry(geometry);
  QString tip = qText(view.toolTip());
  if (w->toolTip() != tip) w->setToolTip(tip);

  for (const auto& sub : view.subviews()) {
    if (QWidget* child = renderView(*sub, w, f.height())) child->raise();
  }
  // After the subtree, so children are not shown one by one.
  w->setVisible(!view.isHidden());
  return w;
}

QWidget* Renderer::render(ui::Window& window) {
  WindowNode& node = windows_[&window];
  if (!node.widget) {
    node.widget = new QWidget();
    node.widget->setObjectName(QStringLiteral("qw%1").arg(++nextName_));
    node.widget->setAttribute(Qt::WA_StyledBackground, true);
    node.widget->installEventFilter(new CloseFilter(window.weak_from_this(), node.widget));
  }
  QWidget* top = node.widget;
  QString title = qText(window.title());
  if (top->windowTitle() != title) top->setWindowTitle(title);
  Qt::WindowFlags flags = Qt::Window;
  if ((window.styleMask() & ui::StyleMask::titled) == 0) flags |= Qt::FramelessWindowHint;
  if (window.levelValue() > 0) flags |= Qt::WindowStaysOnTopHint;
  // Qt adds hints of its own to the flags; compare with what was asked, or every refresh re-makes
  // the native window.
  if (top->property("askedFlags").toInt() != static_cast<int>(flags)) {
    top->setWindowFlags(flags);
    top->setProperty("askedFlags", static_cast<int>(flags));
  }
  setStyle(*top, QStringLiteral("#%1 { background-color: %2; }")
                     .arg(top->objectName(), rgbaText(window.backgroundColor)));

  // Screen coordinates: the model's y grows upwards from the bottom of the first screen.
  const ui::Rect& f = window.frame();
  double screenTop = f.maxY();
  if (os::Host::isInstalled() && dynamic_cast<ui::Backend*>(&os::Host::current())) {
    if (auto screen = window.screen())
      screenTop = screen->frame.maxY();
    else if (auto screens = ui::backend().screens(); !screens.empty())
      screenTop = screens.front().frame.maxY();
  }
  QRect geometry(px(f.minX()), px(screenTop - f.maxY()), px(f.width()), px(f.height()));
  if (top->geometry() != geometry) top->setGeometry(geometry);

  for (auto& entry : views_) entry.second.seen = false;
  if (const auto& content = window.contentView()) renderView(*content, top, f.height());
  for (auto it = views_.begin(); it != views_.end();) {
    QWidget* w = it->second.widget;
    bool gone = !w || it->second.view.expired();
    if (w && (gone || !it->second.seen) && top->isAncestorOf(w)) {
      delete w;
      gone = true;
    }
    it = gone ? views_.erase(it) : std::next(it);
  }
  if (top->isVisible() != window.isVisible()) top->setVisible(window.isVisible());
  return top;
}

void Renderer::retainOnly(const std::vector<ui::Window*>& keep) {
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (std::find(keep.begin(), keep.end(), it->first) == keep.end()) {
      delete it->second.widget.data();
      it = windows_.erase(it);
    } else {
      ++it;
    }
  }
  // Views whose widgets went with their window, or that no window showed.
  for (auto it = views_.begin(); it != views_.end();) {
    if (!it->second.widget || it->second.view.expired())
      it = views_.erase(it);
    else
      ++it;
  }
}

QWidget* Renderer::widgetFor(const ui::Window& window) const {
  auto it = windows_.find(&window);
  return it == windows_.end() ? nullptr : it->second.widget.data();
}

QWidget* Renderer::widgetFor(const ui::View& view) const {
  auto it = views_.find(&view);
  return it == views_.end() ? nullptr : it->second.widget.data();
}

}  // namespace desktop
