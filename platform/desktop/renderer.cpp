#include "platform/desktop/renderer.h"

#include <QEvent>
#include <algorithm>

#include "platform/desktop/widget_support.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"
#include "platform/ui/backend.h"

namespace desktop {
namespace {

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

Renderer::Renderer() : imagePath(bundleImagePath) { registerStandardRenderers(*this); }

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
    node.window = window.weak_from_this();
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

ui::Window* Renderer::windowFor(const QWidget* topLevel) const {
  if (!topLevel) return nullptr;
  for (const auto& [window, node] : windows_) {
    if (node.widget.data() == topLevel && !node.window.expired()) return const_cast<ui::Window*>(window);
  }
  return nullptr;
}

std::shared_ptr<ui::View> Renderer::viewFor(const QWidget* widget) const {
  if (!widget) return nullptr;
  for (const auto& entry : views_) {
    if (entry.second.widget.data() == widget) return entry.second.view.lock();
  }
  return nullptr;
}

}  // namespace desktop
