#include "platform/desktop/renderer.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QPixmapCache>
#include <QScreen>
#include <QSizeF>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "platform/desktop/qt_conversions.h"
#include "platform/desktop/screen_map.h"
#include "platform/desktop/style.h"
#include "platform/os/host.h"
#include "platform/os/runloop.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace desktop {
namespace {

// A refresh may run inside a nested loop that a widget's own handler started (a click that opens
// an alert): a widget is hidden at once and deleted once the outermost handler has returned.
void discard(QWidget* w) {
  if (!w) return;
  w->hide();
  w->deleteLater();
}

// A user's close of the Qt window goes to the renderer's userClose, else it is the model window's
// user close, run on the main queue; the widget stays until the model hides the window.
class CloseFilter : public QObject {
 public:
  CloseFilter(std::weak_ptr<ui::Responder> window, const Renderer& renderer, QObject* parent)
      : QObject(parent), window_(std::move(window)), renderer_(renderer) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Close || watched != parent()) return QObject::eventFilter(watched, event);
    event->ignore();
    if (auto window = window_.lock();
        window && renderer_.userClose && renderer_.userClose(static_cast<ui::Window&>(*window)))
      return true;
    os::DispatchQueue::main().async([weak = window_] {
      if (auto window = weak.lock()) static_cast<ui::Window&>(*window).performUserClose();
    });
    return true;
  }

 private:
  std::weak_ptr<ui::Responder> window_;
  const Renderer& renderer_;
};

// A widget behind a blocking view gets no keyboard focus, nor do the widgets it is made of; what
// it took before is given back when nothing blocks it any more.
void blockFocus(QWidget& top, bool blocked) {
  static const char* const kSaved = "quorvelFocusPolicy";
  QList<QWidget*> widgets = top.findChildren<QWidget*>();
  widgets.prepend(&top);
  for (QWidget* w : widgets) {
    const QVariant saved = w->property(kSaved);
    if (blocked && !saved.isValid()) {
      w->setProperty(kSaved, static_cast<int>(w->focusPolicy()));
      w->setFocusPolicy(Qt::NoFocus);
      if (w->hasFocus()) w->clearFocus();
    } else if (!blocked && saved.isValid()) {
      w->setFocusPolicy(static_cast<Qt::FocusPolicy>(saved.toInt()));
      w->setProperty(kSaved, QVariant());
    }
  }
}

bool resizable(const ui::Window& window) { return (window.styleMask() & ui::StyleMask::resizable) != 0; }

// A titled window of its own (no dialog, sheet or menu, which are sized to their content) that the
// model does not let the person resize.
bool fixedSize(const ui::Window& window) {
  const std::string& role = window.role();
  return (window.styleMask() & ui::StyleMask::titled) != 0 && !resizable(window) && !window.sheetParent() &&
         role != "sheet" && role != "alert" && role != "panel" && role != "menu";
}

// The window manager's frame around a window, as Qt last heard of it (none before it was framed).
QMargins frameAround(const QWidget& top) {
  const QRect framed = top.frameGeometry(), own = top.geometry();
  return QMargins(own.left() - framed.left(), own.top() - framed.top(), framed.right() - own.right(),
                  framed.bottom() - own.bottom());
}

bool covers(const ui::Rect& frame, const ui::Rect& screen) {
  constexpr double kSlack = 0.5;
  return frame.minX() <= screen.minX() + kSlack && frame.minY() <= screen.minY() + kSlack &&
         frame.maxX() >= screen.maxX() - kSlack && frame.maxY() >= screen.maxY() - kSlack;
}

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

// Large texts are left to Qt's outline drawing: its FreeType engine makes no glyph image above the
// size it was built with, so a larger QT_MAX_CACHED_GLYPH_SIZE draws such texts as nothing.
Renderer::Renderer() : imagePath(bundleImagePath) {
  registerStandardRenderers(*this);
  putAwayTimer_.setSingleShot(true);
  QObject::connect(&putAwayTimer_, &QTimer::timeout, &putAwayTimer_, [this] { putAwayHidden(); });
}

Renderer::~Renderer() {
  for (auto& entry : windows_) delete entry.second.widget.data();
}

QColor Renderer::qColor(const ui::Color& c) {
  ui::Rgba k = c.components();
  return QColor::fromRgbF(static_cast<float>(k.red), static_cast<float>(k.green), static_cast<float>(k.blue),
                          static_cast<float>(k.alpha));
}

const ViewRenderer* Renderer::rendererFor(const ui::View& view) const {
  for (auto it = renderers_.rbegin(); it != renderers_.rend(); ++it) {
    if (it->matches && it->matches(view)) return &*it;
  }
  return nullptr;
}

QWidget* Renderer::renderView(ui::View& view, QWidget* parent, double parentHeight, bool blocked) {
  const ViewRenderer* renderer = rendererFor(view);
  if (!renderer) return nullptr;
  Node& node = views_[&view];
  // A node left by a freed view at the same address, or made by another renderer, is made again.
  bool stale = !node.widget || node.renderer != renderer || node.view.lock().get() != &view ||
               node.widget->parentWidget() != parent;
  if (!stale && !renderer->update(view, *node.widget, *this)) stale = true;
  if (stale) {
    discard(node.widget.data());
    QWidget* w = renderer->make(view, parent, *this);
    w->setObjectName(QStringLiteral("qv%1").arg(++nextName_));
    node.widget = w;
    node.view = view.weakSelf();
    node.renderer = renderer;
    renderer->update(view, *w, *this);
  }
  node.seen = true;
  QWidget* w = node.widget;
  if (node.blocked != blocked || (stale && blocked)) {
    node.blocked = blocked;
    blockFocus(*w, blocked);
  }

  const ui::Rect& f = view.frame();
  QRect geometry = qtRect(f, parentHeight);
  if (node.geometry != geometry || stale) {
    node.geometry = geometry;
    if (w->geometry() != geometry) w->setGeometry(geometry);
  }
  QString tip = qText(view.toolTip());
  if (w->toolTip() != tip) w->setToolTip(tip);

  std::vector<QWidget*> children;
  if (!renderer->drawsSubviews) {
    const auto& subviews = view.subviews();
    // Behind the front-most shown blocking subview, everything is blocked.
    size_t blockedBelow = 0;
    for (size_t i = subviews.size(); i-- > 0;) {
      if (subviews[i]->blocksViewsBehind() && !subviews[i]->isHidden()) {
        blockedBelow = i;
        break;
      }
    }
    for (size_t i = 0; i < subviews.size(); ++i) {
      if (QWidget* child = renderView(*subviews[i], w, f.height(), blocked || i < blockedBelow))
        children.push_back(child);
    }
  }
  stackChildren(*w, children);
  // After the subtree, so children are not shown one by one.
  if (w->isHidden() != view.isHidden()) w->setVisible(!view.isHidden());
  return w;
}

void Renderer::stackChildren(QWidget& parent, const std::vector<QWidget*>& backToFront) {
  // A raise repaints the raised widget even when it is already in front: only a change of order
  // restacks, or every refresh would repaint the whole window.
  size_t next = 0;
  for (QObject* child : parent.children()) {
    if (next < backToFront.size() && child == backToFront[next]) ++next;
  }
  if (next == backToFront.size()) return;
  for (QWidget* child : backToFront) child->raise();
}

void Renderer::applyKind(ui::Window& window, WindowNode& node) {
  QWidget* top = node.widget;
  const std::string& role = window.role();
  bool titled = (window.styleMask() & ui::StyleMask::titled) != 0;
  bool sheet = window.sheetParent() != nullptr || role == "sheet";
  Qt::WindowFlags flags = Qt::Window;
  Qt::WindowModality modality = Qt::NonModal;
  QWidget* parent = nullptr;
  if (role == "menu") {
    // Not Qt::Popup: a pop-up grabs the keyboard and the mouse. It takes the focus, so a click
    // anywhere else takes the activation away and the menu closes.
    flags = Qt::Tool | Qt::FramelessWindowHint;
  } else if (sheet) {
    flags = Qt::Dialog;
    modality = Qt::WindowModal;
    if (window.sheetParent()) parent = widgetFor(*window.sheetParent());
  } else if (role == "alert" || role == "panel") {
    flags = Qt::Dialog;
    if (role == "alert") modality = Qt::ApplicationModal;
    // Chosen as it comes up and kept while it shows: a dialog does not move between windows.
    if (!window.isVisible() || !node.ownerChosen) {
      node.owner = window.isVisible() ? dialogOwner() : nullptr;
      node.ownerChosen = window.isVisible();
    }
    parent = node.owner;
  }
  if (!titled) flags |= Qt::FramelessWindowHint;
  // A window the model does not let the person resize offers no maximise either.
  if (fixedSize(window))
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
             Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
  if (window.levelValue() > 0) flags |= Qt::WindowStaysOnTopHint;
  // Qt adds hints of its own to the flags; compare with what was asked, or every refresh re-makes
  // the native window.
  if (node.flags == flags && node.modality == modality && node.parent == parent) return;
  // Modality and the parent only take while the window is hidden; the end of render shows it again.
  top->hide();
  top->setParent(parent, flags);
  top->setWindowModality(modality);
  node.flags = flags;
  node.modality = modality;
  node.parent = parent;
  node.placed = QRect();  // a new native window is placed again
}

void Renderer::place(ui::Window& window, QWidget& top, WindowNode& node) {
  QRect& placed = node.placed;
  const ui::Rect& f = window.frame();
  std::vector<ui::Screen> screens = modelScreens();
  std::optional<ui::Screen> screen = screens.empty() ? std::nullopt : window.screen();
  QScreen* qs = nullptr;
  if (screen) {
    if (qtScreenFor) {
      qs = qtScreenFor(*screen);
    } else {
      auto it = std::find_if(screens.begin(), screens.end(),
                             [&](const ui::Screen& s) { return s.id == screen->id; });
      std::vector<QScreen*> ordered = orderedScreens();
      auto index = static_cast<size_t>(it - screens.begin());
      if (it != screens.end() && index < ordered.size()) qs = ordered[index];
    }
  }
  bool borderless = (window.styleMask() & ui::StyleMask::titled) == 0 && window.role() != "menu";
  node.fullScreen = borderless && qs && covers(f, screen->frame);
  if (node.fullScreen) {
    if (placed != qs->geometry()) {
      placed = qs->geometry();
      if (top.geometry() != placed) top.setGeometry(placed);
    }
    // After the geometry, which takes the first screen at its place for a window not made yet:
    // each X screen counts from its own origin.
    if (top.screen() != qs) top.setScreen(qs);
    if (!(top.windowState() & Qt::WindowFullScreen))
      top.setWindowState(top.windowState() | Qt::WindowFullScreen);
    return;
  }
  if (top.windowState() & Qt::WindowFullScreen) {
    top.setWindowState(top.windowState() & ~Qt::WindowFullScreen);
    placed = QRect();
  }
  // Off every screen, or on one Qt does not show: placed from the first screens.
  if (!qs || !screen) {
    std::vector<QScreen*> ordered = orderedScreens();
    qs = ordered.empty() ? nullptr : ordered.front();
    screen = screens.empty() ? std::nullopt : std::optional<ui::Screen>(screens.front());
  }
  ui::Rect modelScreen = screen ? screen->frame : ui::Rect(0, 0, 0, f.maxY());
  QRect geometry = qtGeometry(f, modelScreen, qs ? qs->geometry() : QRect());
  // Where the model puts it, once: a window manager's own adjustment is not fought on every
  // refresh. A window coming up again is put back on its screen, which may have shrunk since.
  const bool comingUp = window.isVisible() && !top.isVisible();
  if (placed == geometry && !comingUp) return;
  QRect at = top.geometry();
  if (placed != geometry) {
    placed = geometry;
    // Its size is the model's alone: the window manager is told it cannot be resized. A menu's
    // too, so a tiling compositor (sway) floats it rather than tiling it.
    if ((fixedSize(window) || window.role() == "menu") && top.minimumSize() != geometry.size())
      top.setFixedSize(geometry.size());
    const bool keptPlace = node.kept && node.kept->placed == geometry && !node.kept->geometry.isEmpty();
    at = keptPlace ? node.kept->geometry : geometry;
  }
  // On the screen as Qt has it, where the model's screen is that one (a host of Qt's screens).
  if (qs && screen &&
      QSizeF(screen->frame.width(), screen->frame.height()) == QSizeF(qs->geometry().size())) {
    QMargins frame = frameAround(top);
    if (frame.isNull() && node.kept) frame = node.kept->frame;
    at = onArea(at, qs->availableGeometry(), frame);
  }
  if (top.geometry() != at) top.setGeometry(at);
}

QWidget* Renderer::render(ui::Window& window) {
  WindowNode& node = windows_[&window];
  // Every main-queue item ends in a render of every window, most of them hidden: one hidden in
  // the model and on the screen waits until it shows, and the render that shows it brings it up
  // to date first (or builds it again, once put away).
  if (node.kept && !node.widget && !window.isVisible()) return nullptr;
  if (node.widget && !window.isVisible() && !node.widget->isVisible()) return node.widget;
  if (!node.widget) {
    std::unique_ptr<WindowNode::Kept> kept = std::move(node.kept);
    node = WindowNode{};
    node.kept = std::move(kept);
    node.widget = new QWidget();
    node.widget->setObjectName(QStringLiteral("qw%1").arg(++nextName_));
    node.widget->setAttribute(Qt::WA_StyledBackground, true);
    node.widget->installEventFilter(new CloseFilter(window.weak_from_this(), *this, node.widget));
    node.window = window.weak_from_this();
  }
  QWidget* top = node.widget;
  applyKind(window, node);
  // A window without a title of its own bears the product's name, never the program file's.
  QString title = qText(window.title().empty() && os::Host::isInstalled() ? os::Host::current().bundle().name
                                                                          : window.title());
  if (top->windowTitle() != title) top->setWindowTitle(title);
  if (window.role() == "menu") {
    // Menus take the house look, whatever their window's colour.
    setStyle(*top, QStringLiteral("#%1 { background-color: %2; border: 1px solid %3; }")
                       .arg(top->objectName(), cssColor(houseStyle().menuBackground),
                            cssColor(houseStyle().controlBorder)));
  } else {
    setStyle(*top, QStringLiteral("#%1 { background-color: %2; }")
                       .arg(top->objectName(), rgbaText(window.backgroundColor)));
  }
  place(window, *top, node);

  for (auto& entry : views_) entry.second.seen = false;
  const ui::Rect& f = window.frame();
  if (const auto& content = window.contentView()) renderView(*content, top, f.height());
  for (auto it = views_.begin(); it != views_.end();) {
    QWidget* w = it->second.widget;
    bool gone = !w || it->second.view.expired();
    if (w && (gone || !it->second.seen) && top->isAncestorOf(w)) {
      discard(w);
      gone = true;
    }
    it = gone ? views_.erase(it) : std::next(it);
  }
  bool suppressed = std::find(suppressed_.begin(), suppressed_.end(), &window) != suppressed_.end();
  bool visible = window.isVisible() && !suppressed;
  if (top->isVisible() != visible) {
    QBackingStore* store = top->backingStore();
    // Drawn afresh into a buffer of the window's size, as at its first showing.
    if (visible && store && store->size() != top->size()) store->resize(top->size());
    if (visible && node.kept) {
      // Built again: the focus goes where it was, as Qt gives a window shown again its own.
      std::shared_ptr<ui::View> focused = node.kept->focus.lock();
      if (QWidget* w = focused ? widgetFor(*focused) : nullptr) {
        w->setFocus(Qt::OtherFocusReason);
        if (node.kept->focusChosen) chosenFocus_ = w;
      }
      node.kept.reset();
    }
    top->setVisible(visible);
    // A window put away keeps nothing of what it showed: its buffer (a covering screen's holds
    // megabytes) is given back until it shows again.
    if (!visible && store) store->resize(QSize(1, 1));
  }
  if (window.isVisible() || top->isVisible()) {
    node.hiddenSince.reset();
  } else if (!node.hiddenSince) {
    node.hiddenSince = std::chrono::steady_clock::now();
    schedulePutAway();
  }
  return top;
}

void Renderer::schedulePutAway() {
  std::optional<std::chrono::steady_clock::time_point> first;
  for (const auto& entry : windows_) {
    const WindowNode& node = entry.second;
    if (node.widget && node.hiddenSince && (!first || *node.hiddenSince < *first)) first = node.hiddenSince;
  }
  if (!first) {
    putAwayTimer_.stop();
    return;
  }
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*first + putAwayAfter - std::chrono::steady_clock::now());
  putAwayTimer_.start(std::max(std::chrono::milliseconds(0), left));
}

void Renderer::putAwayHidden() {
  const auto now = std::chrono::steady_clock::now();
  for (auto& [model, node] : windows_) {
    QWidget* top = node.widget;
    if (!top || !node.hiddenSince || now < *node.hiddenSince + putAwayAfter) continue;
    auto window = std::static_pointer_cast<ui::Window>(node.window.lock());
    if (!window || window->isVisible() || top->isVisible()) {
      node.hiddenSince.reset();
      continue;
    }
    // A shown window that belongs to it (a dialog, a sheet) would go with it: it waits.
    const QList<QWidget*> inside = top->findChildren<QWidget*>();
    if (std::any_of(inside.begin(), inside.end(),
                    [](QWidget* w) { return w->isWindow() && w->isVisible(); })) {
      node.hiddenSince = now;
      continue;
    }
    auto kept = std::make_unique<WindowNode::Kept>(
        WindowNode::Kept{node.placed, top->geometry(), frameAround(*top), {}, false});
    for (QWidget* w = top->focusWidget(); w && w != top; w = w->parentWidget()) {
      if (std::shared_ptr<ui::View> view = viewFor(w)) {
        kept->focus = view;
        kept->focusChosen = top->focusWidget() == chosenFocus_.data();
        break;
      }
    }
    std::erase_if(views_, [&](const auto& entry) {
      QWidget* w = entry.second.widget;
      return !w || top->isAncestorOf(w);
    });
    // What the widgets held goes back to the system once they are gone.
    QObject::connect(top, &QObject::destroyed, qApp,
                     [] { QTimer::singleShot(0, qApp, [] { giveBackWhatWasDrawn(); }); });
    discard(top);
    node.widget = nullptr;
    node.kept = std::move(kept);
    node.hiddenSince.reset();
  }
  schedulePutAway();
}

void Renderer::renderAll(const std::vector<ui::Window*>& frontToBack) {
  retainOnly(frontToBack);
  // Back to front, so a sheet's parent has its widget before the sheet.
  for (auto it = frontToBack.rbegin(); it != frontToBack.rend(); ++it) render(**it);
  restack(frontToBack);
  focusKeyWindow();
  const bool anyShown = std::any_of(windows_.begin(), windows_.end(), [](const auto& entry) {
    return entry.second.widget && entry.second.widget->isVisible();
  });
  if (shownBefore_ && !anyShown) giveBackWhatWasDrawn();
  shownBefore_ = anyShown;
}

void Renderer::giveBackWhatWasDrawn() {
  // The style's cached drawings are made again when a window next needs them.
  QPixmapCache::clear();
#ifdef __GLIBC__
  // What the windows' widgets and drawings freed goes back to the system, not to the heap's reserve.
  malloc_trim(0);
#endif
}

void Renderer::restack(const std::vector<ui::Window*>& frontToBack) {
  std::vector<ui::Window*> order;
  for (auto it = frontToBack.rbegin(); it != frontToBack.rend(); ++it)
    if (QWidget* w = widgetFor(**it); w && w->isVisible()) order.push_back(*it);
  // Ascending rank; the model's order within one. A running alert or panel is modal: it goes
  // above the covering windows, or the person could not see what waits for an answer.
  std::stable_sort(order.begin(), order.end(), [](const ui::Window* a, const ui::Window* b) {
    return ui::stackingRank(*a) < ui::stackingRank(*b);
  });
  std::vector<QPointer<QWidget>> widgets;
  for (ui::Window* w : order) widgets.emplace_back(widgetFor(*w));
  if (widgets == stacked_) return;
  for (auto& w : widgets) w->raise();
  stacked_ = std::move(widgets);
  // A dialog of no model window (a file dialog) that waits for an answer stays above them all.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && !windowFor(modal)) modal->raise();
}

void Renderer::focusKeyWindow() {
  ui::Window* key = keyWindow ? keyWindow() : nullptr;
  QWidget* top = key ? widgetFor(*key) : nullptr;
  if (!top || !top->isVisible()) {
    focusedTop_ = nullptr;
    focusedWidget_ = nullptr;
    return;
  }
  QWidget* target = nullptr;
  if (auto* view = dynamic_cast<ui::View*>(key->firstResponder())) target = widgetFor(*view);
  if (target && !top->isAncestorOf(target)) target = nullptr;
  if (focusedTop_ != top || focusedWidget_ != target) {
    focusedTop_ = top;
    focusedWidget_ = target;
    top->activateWindow();
    if (target) target->setFocus(Qt::OtherFocusReason);
  }
  // Qt gives a cover's focus to a button of its own choosing; the window keeps it instead.
  if (!target && ui::coversItsScreen(*key)) {
    QWidget* now = top->focusWidget();
    if (!now || (now != top && now != chosenFocus_)) top->setFocus(Qt::OtherFocusReason);
  }
}

bool Renderer::focusChosen(const QWidget& widget) const {
  if (&widget == chosenFocus_.data()) return true;
  ui::Window* key = keyWindow ? keyWindow() : nullptr;
  auto* view = key ? dynamic_cast<ui::View*>(key->firstResponder()) : nullptr;
  return view && widgetFor(*view) == &widget;
}

QWidget* Renderer::dialogOwner() const {
  for (auto it = stacked_.rbegin(); it != stacked_.rend(); ++it) {
    QWidget* w = it->data();
    ui::Window* window = w && w->isVisible() ? windowFor(w) : nullptr;
    if (!window || !window->isVisible()) continue;
    const std::string& role = window->role();
    if (role == "alert" || role == "panel" || role == "sheet" || role == "menu" || window->sheetParent())
      continue;
    return w;
  }
  return nullptr;
}

std::vector<QWidget*> Renderer::shownFromLevel(int level) const {
  std::vector<QWidget*> out;
  for (const auto& widget : stacked_) {
    if (!widget || !widget->isVisible()) continue;
    const ui::Window* window = windowFor(widget);
    if (window && window->levelValue() >= level) out.push_back(widget);
  }
  return out;
}

bool Renderer::offItsPlace(const ui::Window& window, std::optional<QPoint> middleSeen) const {
  auto it = windows_.find(&window);
  if (it == windows_.end()) return false;
  const WindowNode& node = it->second;
  QWidget* top = node.widget;
  if (!top || !top->isVisible() || !node.fullScreen) return false;
  // By its middle: a window manager's own fitting of a few pixels is not fought.
  return (top->windowState() & Qt::WindowMinimized) || !node.placed.contains(top->geometry().center()) ||
         (middleSeen && !node.placed.contains(*middleSeen));
}

void Renderer::placeAgain(const ui::Window& window) {
  auto it = windows_.find(&window);
  if (it == windows_.end() || !it->second.widget) return;
  it->second.placed = QRect();
  QWidget* top = it->second.widget;
  top->hide();
  top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
}

void Renderer::setSuppressed(const ui::Window& window, bool suppressed) {
  auto it = std::find(suppressed_.begin(), suppressed_.end(), &window);
  if (suppressed && it == suppressed_.end()) suppressed_.push_back(&window);
  if (!suppressed && it != suppressed_.end()) suppressed_.erase(it);
  if (QWidget* w = widgetFor(window); w && suppressed) w->hide();
}

void Renderer::retainOnly(const std::vector<ui::Window*>& keep) {
  // A window's suppression ends with it: another may come at its address.
  std::erase_if(suppressed_,
                [&](const ui::Window* w) { return std::find(keep.begin(), keep.end(), w) == keep.end(); });
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (std::find(keep.begin(), keep.end(), it->first) == keep.end()) {
      discard(it->second.widget.data());
      it = windows_.erase(it);
    } else {
      ++it;
    }
  }
  // Views whose widgets went with their window, or that are freed: a freed view's widget goes too,
  // or it would stay drawn under what replaced it (the rows of a list reloaded).
  for (auto it = views_.begin(); it != views_.end();) {
    if (!it->second.widget || it->second.view.expired()) {
      discard(it->second.widget.data());
      it = views_.erase(it);
    } else {
      ++it;
    }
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
