#include "platform/desktop/input.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QThread>
#include <memory>

#include "platform/desktop/keys.h"
#include "platform/desktop/screen_map.h"
#include "platform/ui/application.h"
#include "platform/ui/cursor.h"
#include "platform/ui/event.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"

namespace desktop {
namespace {

// The first control under `view` that Tab reaches (Shift-Tab: the last), in the model's order
// of views (depth first, back to front), not in the order Qt happened to make their widgets: a
// screen shown later in a window would come after every control made before it.
QWidget* firstTabTaker(const Renderer& renderer, const ui::View& view, bool backwards) {
  if (view.isHidden()) return nullptr;
  QWidget* own = renderer.widgetFor(view);
  if (own && !(own->isVisible() && own->isEnabled() && (own->focusPolicy() & Qt::TabFocus))) own = nullptr;
  if (own && !backwards) return own;
  const auto& subs = view.subviews();
  for (size_t i = 0; i < subs.size(); ++i)
    if (QWidget* w = firstTabTaker(renderer, *subs[backwards ? subs.size() - 1 - i : i], backwards)) return w;
  return own;
}

bool ownClicks(const QWidget& w) {
  if (qobject_cast<const QAbstractButton*>(&w) || qobject_cast<const QLineEdit*>(&w) ||
      qobject_cast<const QTextEdit*>(&w) || qobject_cast<const QPlainTextEdit*>(&w) ||
      qobject_cast<const QAbstractItemView*>(&w) || qobject_cast<const QComboBox*>(&w) ||
      qobject_cast<const QAbstractSlider*>(&w) || qobject_cast<const QAbstractSpinBox*>(&w) ||
      qobject_cast<const QTabBar*>(&w) || qobject_cast<const QMenu*>(&w))
    return true;
  if (auto* label = qobject_cast<const QLabel*>(&w))
    return (label->textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextEditable)) != 0;
  return false;
}

// The point in the model window's content coordinates: y up from the bottom.
ui::Point windowPoint(QWidget& widget, QWidget& top, QPointF position, const ui::Window& window) {
  return modelPoint(widget.mapTo(&top, position), window.frame().height());
}

Qt::CursorShape cursorShapeFor(ui::Cursor cursor) {
  switch (cursor) {
    case ui::Cursor::pointingHand:
      return Qt::PointingHandCursor;
    case ui::Cursor::iBeam:
      return Qt::IBeamCursor;
    case ui::Cursor::crosshair:
      return Qt::CrossCursor;
    case ui::Cursor::openHand:
      return Qt::OpenHandCursor;
    case ui::Cursor::closedHand:
      return Qt::ClosedHandCursor;
    case ui::Cursor::operationNotAllowed:
      return Qt::ForbiddenCursor;
    case ui::Cursor::arrow:
      break;
  }
  return Qt::ArrowCursor;
}

}  // namespace

Input::Input(Renderer& renderer) : renderer_(renderer) {
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

Input::~Input() {
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

uint64_t Input::heldModifierFlags() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // Qt answers on its own thread only.
  if (!app || QThread::currentThread() != app->thread()) return 0;
  return modifierFlagsFor(QGuiApplication::queryKeyboardModifiers());
}

bool Input::eventFilter(QObject* watched, QEvent* event) {
  // Every event of the program passes here: only widgets' input is looked at.
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::Show:
    case QEvent::FocusIn:
      break;
    default:
      return false;
  }
  if (!watched->isWidgetType() || !ui::Application::isRunning()) return false;
  auto& widget = static_cast<QWidget&>(*watched);
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return key(widget, static_cast<QKeyEvent&>(*event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
      return button(widget, static_cast<QMouseEvent&>(*event));
    case QEvent::MouseMove:
      pointerAt(widget, static_cast<QMouseEvent&>(*event).position());
      return false;
    case QEvent::Enter:
      pointerAt(widget, static_cast<QEnterEvent&>(*event).position());
      return false;
    case QEvent::Leave:
      left(widget);
      return false;
    case QEvent::FocusIn:
      // The person's own moves of the focus: a click, or a Tab key in its own delivery.
      if (Qt::FocusReason why = static_cast<QFocusEvent&>(*event).reason();
          why == Qt::MouseFocusReason ||
          (tabbing_ && (why == Qt::TabFocusReason || why == Qt::BacktabFocusReason)))
        renderer_.noteChosenFocus(&widget);
      tabbing_ = false;
      return false;
    case QEvent::Show:
      // Moves over the window reach the filter without a button held.
      if (widget.isWindow() && !widget.hasMouseTracking() && renderer_.windowFor(&widget))
        widget.setMouseTracking(true);
      return false;
    default:
      return false;
  }
}

bool Input::key(QWidget& widget, QKeyEvent& event) {
  KeySighting now{&event, event.type(), event.key(), event.modifiers().toInt(), event.timestamp()};
  if (now == lastKey_ && lastKeyWidget_ && lastKeyWidget_ != &widget && widget.isAncestorOf(lastKeyWidget_)) {
    // The same key, ignored by a child and now offered to its parent: delivered already.
    lastKeyWidget_ = &widget;
    return false;
  }
  lastKey_ = now;
  lastKeyWidget_ = &widget;
  QWidget* top = widget.window();
  ui::Window* window = renderer_.windowFor(top);
  if (!window) return false;
  tabbing_ =
      event.type() == QEvent::KeyPress && (event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab);
  if (ui::Application::shared().sendKeyEvent(eventFor(event, window))) {
    event.accept();
    return true;
  }
  // On a cover the first Tab starts from the window, not from wherever the focus came to rest as
  // screens came and went: it reaches the screen's first control, its main button.
  if (tabbing_ && ui::coversItsScreen(*window) && !renderer_.focusChosen(widget)) {
    QWidget* first = window->contentView()
                         ? firstTabTaker(renderer_, *window->contentView(), event.key() == Qt::Key_Backtab)
                         : nullptr;
    if (first && first != &widget) {
      first->setFocus(event.key() == Qt::Key_Backtab ? Qt::BacktabFocusReason : Qt::TabFocusReason);
      event.accept();
      return true;
    }
  }
  // Space on a cover presses a button only when the person chose it (Tab, a click) or the model did.
  if (event.key() == Qt::Key_Space && ui::coversItsScreen(*window) &&
      qobject_cast<QAbstractButton*>(&widget) && !renderer_.focusChosen(widget)) {
    event.accept();
    return true;
  }
  return false;
}

bool Input::isQtControl(const QWidget& widget) const {
  // The nearest control or rendered view decides: a control's inner parts are the control.
  for (const QWidget* w = &widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if (ownClicks(*w)) return true;
    // A web view's page takes the mouse as a browser does: its fields, links and buttons.
    if (std::shared_ptr<ui::View> view = renderer_.viewFor(w))
      return dynamic_cast<const ui::WebView*>(view.get()) != nullptr;
  }
  return false;
}

bool Input::button(QWidget& widget, QMouseEvent& event) {
  Qt::MouseButton b = event.button();
  if (b != Qt::LeftButton && b != Qt::RightButton) return false;
  QWidget* top = widget.window();
  ui::Window* window = renderer_.windowFor(top);
  if (!window || isQtControl(widget)) return false;
  bool down = event.type() != QEvent::MouseButtonRelease;
  ui::EventType type = b == Qt::LeftButton
                           ? (down ? ui::EventType::leftMouseDown : ui::EventType::leftMouseUp)
                           : (down ? ui::EventType::rightMouseDown : ui::EventType::rightMouseUp);
  ui::Event e = ui::Event::mouse(type, windowPoint(widget, *top, event.position(), *window), window,
                                 modifierFlagsFor(event.modifiers()));
  e.clickCount = event.type() == QEvent::MouseButtonDblClick ? 2 : 1;
  e.timestamp = static_cast<double>(event.timestamp()) / 1000.0;
  QPointer<QWidget> guard(top);
  ui::Application::shared().sendEvent(e);
  if (guard) showCursor(*guard);
  event.accept();
  return true;
}

void Input::pointerAt(QWidget& widget, QPointF position) {
  QWidget* top = widget.window();
  ui::Window* window = renderer_.windowFor(top);
  if (!window) return;
  if (!top->hasMouseTracking()) top->setMouseTracking(true);
  pointerTop_ = top;
  QPointer<QWidget> guard(top);
  ui::Application::shared().movePointer(window, windowPoint(widget, *top, position, *window));
  if (guard) showCursor(*guard);
}

void Input::left(QWidget& widget) {
  // A child's leave is a move inside the window; only leaving the window itself counts, and not
  // when the pointer has entered another window meanwhile.
  if (!widget.isWindow() || pointerTop_ != &widget) return;
  pointerTop_ = nullptr;
  ui::Application::shared().movePointer(nullptr, {});
}

void Input::showCursor(QWidget& top) {
  Qt::CursorShape shape = cursorShapeFor(ui::currentCursor());
  if (!top.testAttribute(Qt::WA_SetCursor) || top.cursor().shape() != shape) top.setCursor(shape);
}

}  // namespace desktop
