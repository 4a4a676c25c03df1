#include "platform/desktop/linux/x11_cover_hold.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/desktop/x_connection.h"
#include "platform/ui/window.h"

namespace desktop {
namespace {

// Long enough for a window manager's own burst of changes to settle, short enough to be back
// within a second.
constexpr int kSettleMs = 250;
// A docking station's or a display panel's changes come over a second or so.
constexpr int kScreensSettleMs = 600;
constexpr qint64 kAtMostEveryMs = 1000;
// A window manager lets an unmapped window go within a few milliseconds; one that never does is
// not waited for long.
constexpr int kReleasePollMs = 10;
constexpr qint64 kReleaseWithinMs = 500;
constexpr qint64 kFollowedForMs = 2000;
constexpr uint32_t kAllDesktops = 0xFFFFFFFF;
constexpr uint32_t kNetWmStateAdd = 1;
constexpr uint32_t kFromPager = 2;
constexpr uint32_t kWithdrawnState = 0;  // ICCCM's WM_STATE

}  // namespace

X11CoverHold::X11CoverHold(Presenter& presenter, std::function<void()> raise,
                           std::function<bool()> othersInFront)
    : presenter_(presenter), raise_(std::move(raise)), othersInFront_(std::move(othersInFront)) {
  c_ = qtXConnection();
  if (!c_) return;
  settle_.setSingleShot(true);
  connect(&settle_, &QTimer::timeout, this, [this] { check(); });
  withdrawn_.setInterval(kReleasePollMs);
  connect(&withdrawn_, &QTimer::timeout, this, [this] { showReleased(); });
  paced_.setSingleShot(true);
  connect(&paced_, &QTimer::timeout, this, [this] {
    if (othersOverCovers()) activateTop();
  });
  followUp_.setSingleShot(true);
  followUp_.setInterval(kSettleMs);
  connect(&followUp_, &QTimer::timeout, this, [this] {
    if (othersOverCovers()) takeBack();
  });
  auto screens = [this] {
    screensChanged_ = true;
    soon(kScreensSettleMs);
  };
  auto watchScreen = [this, screens](QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, screens);
  };
  connect(qGuiApp, &QGuiApplication::screenAdded, this, [screens, watchScreen](QScreen* screen) {
    watchScreen(screen);
    screens();
  });
  connect(qGuiApp, &QGuiApplication::screenRemoved, this, screens);
  connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, screens);
  for (QScreen* screen : QGuiApplication::screens()) watchScreen(screen);
  qGuiApp->installEventFilter(this);
}

X11CoverHold::~X11CoverHold() {
  for (const Withdrawing& w : withdrawing_)
    if (auto window = std::static_pointer_cast<ui::Window>(w.window.lock()))
      presenter_.renderer().setSuppressed(*window, false);
  if (c_) qGuiApp->removeEventFilter(this);
  if (clock_) xcb_disconnect(clock_);
}

std::vector<QWidget*> X11CoverHold::covers() const {
  return presenter_.renderer().shownFromLevel(ui::windowLevelForKey(ui::WindowLevelKey::maximumWindow));
}

bool X11CoverHold::othersOverCovers() const {
  return !covers().empty() && othersInFront_ && othersInFront_();
}

bool X11CoverHold::isCover(const QObject* watched) const {
  const auto* widget = qobject_cast<const QWidget*>(watched);
  if (!widget || !widget->isWindow()) return false;
  const ui::Window* window = presenter_.renderer().windowFor(widget);
  return window && window->levelValue() >= ui::windowLevelForKey(ui::WindowLevelKey::maximumWindow);
}

bool X11CoverHold::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      // Before Qt maps it: the window manager takes it sticky from the start.
      if (isCover(watched)) makeSticky(*static_cast<QWidget*>(watched), false);
      break;
    case QEvent::Hide:
      std::erase_if(stuck_, [&](const QPointer<QWidget>& w) { return !w || w.data() == watched; });
      break;
    case QEvent::Expose:
      if (auto* window = qobject_cast<QWindow*>(watched); window && window->isExposed()) {
        for (QWidget* widget : covers())
          if (widget->windowHandle() == window) makeSticky(*widget, true);
      }
      break;
    case QEvent::WindowStateChange:
    case QEvent::Move:
    case QEvent::Resize:
      if (isCover(watched)) soon(kSettleMs);
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

xcb_atom_t X11CoverHold::atom(const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  free(r);
  return a;
}

void X11CoverHold::makeSticky(QWidget& widget, bool mapped) {
  const ui::Window* model = presenter_.renderer().windowFor(&widget);
  if (!model || !(model->collectionBehavior & ui::CollectionBehavior::canJoinAllSpaces)) return;
  if (mapped && std::find(stuck_.begin(), stuck_.end(), &widget) != stuck_.end()) return;
  const auto window = static_cast<xcb_window_t>(widget.winId());
  const xcb_atom_t desktop = atom("_NET_WM_DESKTOP"), state = atom("_NET_WM_STATE"),
                   sticky = atom("_NET_WM_STATE_STICKY");
  if (!mapped) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, desktop, XCB_ATOM_CARDINAL, 32, 1, &kAllDesktops);
    // Appended: Qt writes its own states (above, full screen) beside it as it maps.
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, window, state, XCB_ATOM_ATOM, 32, 1, &sticky);
    xcb_flush(c_);
    return;
  }
  stuck_.emplace_back(&widget);
  // Once mapped, the window manager is asked (EWMH): one that took the properties already
  // changes nothing.
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
  if (!tree) return;
  auto send = [&](xcb_atom_t type, std::initializer_list<uint32_t> data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(c_, 0, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  };
  send(desktop, {kAllDesktops, kFromPager});
  send(state, {kNetWmStateAdd, sticky, XCB_ATOM_NONE, kFromPager});
  xcb_flush(c_);
  free(tree);
}

void X11CoverHold::soon(int ms) {
  if (!settle_.isActive() || settle_.remainingTime() < ms) settle_.start(ms);
}

std::optional<QPoint> X11CoverHold::middleSeen(QWidget& widget) {
  QScreen* screen = widget.screen();
  const auto window = static_cast<xcb_window_t>(widget.winId());
  xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
  if (!screen || !size) {
    free(size);
    return std::nullopt;
  }
  xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
      c_,
      xcb_translate_coordinates(c_, window, size->root, static_cast<int16_t>(size->width / 2),
                                static_cast<int16_t>(size->height / 2)),
      nullptr);
  free(size);
  if (!at) return std::nullopt;
  const QPoint native(at->dst_x, at->dst_y);
  free(at);
  // Qt keeps a screen's origin in the server's pixels and scales only within it.
  const QPoint origin = screen->geometry().topLeft();
  return origin + (native - origin) / screen->devicePixelRatio();
}

void X11CoverHold::check() {
  presenter_.refresh();
  std::vector<ui::Window*> misplaced;
  for (QWidget* widget : covers())
    if (ui::Window* window = presenter_.renderer().windowFor(widget);
        window && presenter_.renderer().offItsPlace(*window, middleSeen(*widget)))
      misplaced.push_back(window);
  const bool restack = screensChanged_;
  screensChanged_ = false;
  // A cover put up again is looked at for a while: the window manager may place it elsewhere
  // again, without Qt's hearing of it.
  if (misplaced.empty() && lastPutUp_.isValid() && lastPutUp_.elapsed() < kFollowedForMs) soon(kSettleMs);
  if (misplaced.empty() && !restack) return;
  if (!misplaced.empty()) {
    if (lastPutUp_.isValid() && lastPutUp_.elapsed() < kAtMostEveryMs) {
      soon(static_cast<int>(kAtMostEveryMs - lastPutUp_.elapsed()));
      screensChanged_ = restack;
      return;
    }
    lastPutUp_.start();
    std::fprintf(stderr, "quorvel: a covering screen was minimized or moved off its screen: put up again\n");
    Renderer& renderer = presenter_.renderer();
    for (ui::Window* window : misplaced) {
      QWidget* widget = renderer.widgetFor(*window);
      const auto id = widget ? static_cast<xcb_window_t>(widget->winId()) : xcb_window_t{XCB_WINDOW_NONE};
      renderer.placeAgain(*window);
      // Mapped again before the window manager has let it go, it is taken in with what the
      // withdrawal clears (KWin: its states, above and full screen among them) and lands on
      // the window manager's choice of output.
      if (id == XCB_WINDOW_NONE || released(id)) continue;
      renderer.setSuppressed(*window, true);
      withdrawing_.push_back({window->weak_from_this(), id});
    }
    if (!withdrawing_.empty()) {
      withdrawingSince_.start();
      withdrawn_.start();
      return;
    }
  }
  // Raised in the model's order even where the last stacking did not change: the window manager
  // may have stacked them otherwise meanwhile.
  if (raise_) raise_();
  takeBack();
  if (!misplaced.empty()) soon(kSettleMs);
}

bool X11CoverHold::released(xcb_window_t window) {
  xcb_flush(c_);
  xcb_get_property_reply_t* state = xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, window, atom("WM_STATE"), XCB_ATOM_ANY, 0, 1), nullptr);
  const bool gone = !state || xcb_get_property_value_length(state) < 4 ||
                    *static_cast<const uint32_t*>(xcb_get_property_value(state)) == kWithdrawnState;
  free(state);
  return gone;
}

void X11CoverHold::showReleased() {
  const bool late = withdrawingSince_.elapsed() >= kReleaseWithinMs;
  std::erase_if(withdrawing_, [&](const Withdrawing& w) {
    auto window = std::static_pointer_cast<ui::Window>(w.window.lock());
    if (!window) return true;
    if (!late && !released(w.id)) return false;
    presenter_.renderer().setSuppressed(*window, false);
    return true;
  });
  if (!withdrawing_.empty()) return;
  withdrawn_.stop();
  // The refresh of the raise maps them again.
  if (raise_) raise_();
  takeBack();
  soon(kSettleMs);
}

void X11CoverHold::takeBack() {
  if (!c_ || covers().empty() || paced_.isActive()) return;
  const auto now = TakeBackPace::Clock::now();
  const auto at = pace_.ask(now);
  if (pace_.startsAFight())
    std::fprintf(stderr,
                 "quorvel: another window keeps taking the screen from the covering screens: taken back "
                 "less and less often\n");
  if (at <= now) {
    activateTop();
    return;
  }
  paced_.start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(at - now).count()));
}

void X11CoverHold::activateTop() {
  if (raise_) raise_();
  const std::vector<QWidget*> shown = covers();
  if (shown.empty()) return;
  QWidget* top =
      presenter_.renderer().stackingOrder().empty() ? nullptr : presenter_.renderer().stackingOrder().back();
  if (!top || !top->isVisible()) top = shown.back();
  const auto window = static_cast<xcb_window_t>(top->winId());
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
  const xcb_window_t root = tree ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
  free(tree);
  if (root == XCB_WINDOW_NONE) return;
  xcb_get_property_reply_t* wm = xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1), nullptr);
  const bool managed = wm && xcb_get_property_value_length(wm) == 4;
  free(wm);
  const xcb_timestamp_t time = serverTime();
  if (managed) {
    // A pager's request at the server's time now is honoured: one of the last event's time may
    // be older than the other window's activation.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = kFromPager;
    event.data.data32[1] = time;
    xcb_send_event(c_, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  } else {
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, window, time);
  }
  xcb_flush(c_);
  followUp_.start();
}

xcb_timestamp_t X11CoverHold::serverTime() {
  if (!clock_) {
    clock_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(clock_)) {
      xcb_disconnect(clock_);
      clock_ = nullptr;
      return XCB_CURRENT_TIME;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(clock_)).data;
    clockWindow_ = xcb_generate_id(clock_);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(clock_, 0, clockWindow_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  }
  // Nothing appended: the change alone is told, with the time the server made it.
  xcb_change_property(clock_, XCB_PROP_MODE_APPEND, clockWindow_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                      nullptr);
  xcb_flush(clock_);
  while (xcb_generic_event_t* event = xcb_wait_for_event(clock_)) {
    const bool told = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
    const xcb_timestamp_t time = told ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
    free(event);
    if (told) return time;
  }
  return XCB_CURRENT_TIME;
}

}  // namespace desktop
