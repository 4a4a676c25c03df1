/*
 * Holds the one running program instance, keeps its windows in front-to-back order, and decides
 * which window, view or responder gets an event or action. Events from the host pass through
 * dispatch(), where monitors may replace or swallow them, before they are routed by type. The
 * window list and the key window are raw pointers, so windows must register and unregister
 * themselves. Handlers can close windows or end the instance, which is why many steps copy a list,
 * hold a shared pointer or compare generations.
 */
#include "platform/ui/application.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/os/host.h"
#include "platform/ui/backend.h"
#include "platform/ui/controller.h"
#include "platform/ui/cursor.h"
#include "platform/ui/event.h"
#include "platform/ui/internal.h"
#include "platform/ui/menu.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace ui {

namespace {
std::unique_ptr<Application> g_app;
// Never reset, so a new instance that happens to get the address of an ended one can still be told
// apart from it.
uint64_t g_generation = 0;

// Sets the current event for the length of a handler, restoring the outer one after.
class CurrentEventScope {
 public:
  CurrentEventScope(const Event*& slot, const Event* e) : slot_(slot), saved_(slot) { slot_ = e; }
  ~CurrentEventScope() { slot_ = saved_; }
  CurrentEventScope(const CurrentEventScope&) = delete;
  CurrentEventScope& operator=(const CurrentEventScope&) = delete;

 private:
  const Event*& slot_;
  const Event* saved_;
};

// A hidden view shuts out its whole subtree. Parents come before their children in the result, and
// a child's area counts even where it reaches beyond its parent.
void collectTrackingAreas(View& v, Point location, std::vector<std::shared_ptr<TrackingArea>>& out) {
  if (v.isHidden()) return;
  for (auto& a : v.trackingAreas())
    if ((a->options & TrackingOptions::mouseEnteredAndExited) && a->rectInWindow().contains(location))
      out.push_back(a);
  for (auto& s : v.subviews()) collectTrackingAreas(*s, location, out);
}

// A key down that a key equivalent in the window's view tree takes.
bool takenAsKeyEquivalent(Window& w, const Event& e) {
  // Key ups are left out, so one press cannot trigger an equivalent twice.
  if (e.type != EventType::keyDown) return false;
  auto content = w.contentView();
  return content && content->performKeyEquivalent(e);
}

// Escape closes the open menu whose window has the key, as every menu does.
bool closedMenuOnEscape(Window& w, const Event& e) {
  // Only these four make Escape a different key; other modifier bits do not stop it from closing
  // the menu.
  constexpr uint64_t kChordKeys =
      ModifierFlags::command | ModifierFlags::shift | ModifierFlags::control | ModifierFlags::option;
  if (e.type != EventType::keyDown || e.keyCode != KeyCode::escape || (e.modifierFlags & kChordKeys))
    return false;
  Menu* menu = w.menu();
  if (!menu || !menu->isOpen()) return false;
  menu->close();
  return true;
}
}  // namespace

// The constructor of Application is private, which std::make_unique cannot reach; this friend can.
struct ApplicationAccess {
  static std::unique_ptr<Application> make() { return std::unique_ptr<Application>(new Application()); }
};

// ---- life cycle ----

void Application::launch(const Program& program) {
  os::assertMainThread("Application::launch");
  // The old instance goes before the state is reset, so its windows and delegate are released
  // against the state they were using.
  if (g_app) end();
  if (program.resetState) program.resetState();
  setCursor(Cursor::arrow);
  auto app = ApplicationAccess::make();
  app->generation_ = ++g_generation;
  g_app = std::move(app);
  // g_app is set first, so makeDelegate may already call Application::shared().
  g_app->delegate_ = program.makeDelegate ? program.makeDelegate() : nullptr;
  // A copy of the pointer keeps the delegate alive through its own callback, even if that callback
  // ends the instance.
  auto delegate = g_app->delegate_;
  uint64_t generation = g_app->generation_;
  if (!delegate) return;
  delegate->applicationWillFinishLaunching();
  // A delegate may end the instance while launching; then did-finish is not for it.
  if (g_app && g_app->generation_ == generation) delegate->applicationDidFinishLaunching();
}

void Application::end() {
  if (!g_app) return;
  std::unique_ptr<Application> old = std::move(g_app);  // isRunning() is false from here on
  // Windows may outlive the instance through other owners, so their ties to it are cut before it
  // is destroyed.
  old->detachAll();
  old.reset();
}

void Application::detachAll() {
  // A copy, as a window being detached may change windows_.
  auto windows = windows_;
  for (Window* w : windows) w->detachFromApplication();
  windows_.clear();
  // Cleared directly, so no delegate hears windowDidResignKey when the instance ends.
  keyWindow_ = nullptr;
  monitors_.clear();
  mouseDownView_.reset();
  pointerInside_.clear();
}

Application::~Application() {
  // Destroyed after isRunning() turned false; the windows this releases belong to nobody.
  auto shown = std::move(shown_);
  shown.clear();
  // The delegate is released last, so this instance still holds it while the windows and the
  // status item go.
  statusItem_.reset();
  delegate_.reset();
}

bool Application::isRunning() { return g_app != nullptr; }

Application& Application::shared() {
  if (!g_app) {
    std::fprintf(stderr, "fatal: ui::Application::shared() while no application runs\n");
    std::abort();
  }
  return *g_app;
}

bool Application::terminate() {
  os::assertMainThread("Application::terminate");
  // Held here because the host may end the instance before this call returns. A refusal leaves
  // everything running and skips applicationWillTerminate().
  auto delegate = delegate_;
  if (delegate && !delegate->applicationShouldTerminate()) return false;
  if (delegate) delegate->applicationWillTerminate();
  // The host may end this instance inside the call; nothing of it is used afterwards.
  backend().applicationDidTerminate();
  return true;
}

void Application::activateIgnoringOtherApps() { os::Host::current().workspace().activateSelf(); }

bool Application::isActive() const {
  return os::Host::isInstalled() && os::Host::current().workspace().isSelfActive();
}

// ---- windows ----

Window* Application::keyWindow() const {
  // keyWindow_ itself is kept while another application is in front, so the same window has the
  // key again on return, with no delegate calls in between.
  if (!keyWindow_ || !keyWindow_->isVisible() || !isActive()) return nullptr;
  return keyWindow_;
}

// Judges by the centre alone: a window that peeks out at the edges still counts as covered. With
// equal ranks the order in windows_ decides, so in A, w, B a covering A hides w, while B hides it
// only with a higher rank. A window that is not in the list loses each tie.
bool Application::liesUnderCover(const Window& w) const {
  const Rect& f = w.frame();
  const Point centre{f.minX() + f.width() / 2, f.minY() + f.height() / 2};
  const auto rank = stackingRank(w);
  bool inFront = true;  // windows_ runs front to back: those before `w` are in front of it
  for (Window* o : windows_) {
    if (o == &w) {
      inFront = false;
      continue;
    }
    if (!o->isVisible() || !coversItsScreen(*o) || !o->frame().contains(centre)) continue;
    const auto other = stackingRank(*o);
    if (other > rank || (other == rank && inFront)) return true;
  }
  return false;
}

void Application::setKeyWindow(Window* w) {
  os::assertMainThread("Application::setKeyWindow");
  // A window that is not registered is ignored; null is let through and clears the key window.
  if (w && std::find(windows_.begin(), windows_.end(), w) == windows_.end()) return;
  if (w == keyWindow_) return;
  // Keys there would press what no one sees: the window in front keeps them.
  if (w && liesUnderCover(*w)) return;
  // The new value is in place before either delegate is called, and the old window's delegate
  // hears first.
  Window* old = keyWindow_;
  keyWindow_ = w;
  if (old && old->delegate()) old->delegate()->windowDidResignKey(*old);
  if (w && w->delegate()) w->delegate()->windowDidBecomeKey(*w);
}

// The list runs front to back, so the first match is the frontmost one. Null when none qualifies.
Window* Application::nextKeyCandidate(const Window* except) const {
  for (Window* w : windows_)
    if (w != except && w->isVisible() && w->canBecomeKey() && !liesUnderCover(*w)) return w;
  return nullptr;
}

// New windows start at the very back, whatever their level, until orderFront() or orderBack()
// places them. Null and repeated calls do nothing.
void Application::registerWindow(Window* w) {
  if (!w || std::find(windows_.begin(), windows_.end(), w) != windows_.end()) return;
  windows_.push_back(w);
}

void Application::unregisterWindow(Window* w) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
  // Set directly rather than by setKeyWindow(), so the change of key window runs no delegate calls
  // here.
  if (keyWindow_ == w) keyWindow_ = nextKeyCandidate(w);
  shown_.erase(std::remove_if(shown_.begin(), shown_.end(), [&](const auto& s) { return s.get() == w; }),
               shown_.end());
}

void Application::orderFront(Window* w) {
  auto it = std::find(windows_.begin(), windows_.end(), w);
  if (it == windows_.end()) return;
  // Taken out before the search, so the window is not compared with itself and the position found
  // stays valid for the insert. With levels 8, 3, 0 a window of level 3 lands right after the 8.
  windows_.erase(it);
  // In front of every window of its level or below.
  int level = w->levelValue();
  auto pos =
      std::find_if(windows_.begin(), windows_.end(), [&](Window* o) { return o->levelValue() <= level; });
  windows_.insert(pos, w);
}

void Application::orderBack(Window* w) {
  auto it = std::find(windows_.begin(), windows_.end(), w);
  if (it == windows_.end()) return;
  windows_.erase(it);
  // Behind every window of its level or above.
  int level = w->levelValue();
  // The strict comparison is the difference from orderFront(): with levels 8, 3, 0 a window of
  // level 3 lands after the other 3. If none is lower, it goes to the end.
  auto pos =
      std::find_if(windows_.begin(), windows_.end(), [&](Window* o) { return o->levelValue() < level; });
  windows_.insert(pos, w);
}

std::vector<Window*> Application::visibleWindows() const {
  std::vector<Window*> out;
  for (Window* w : windows_)
    if (w->isVisible()) out.push_back(w);
  return out;
}

void Application::endDialogs() {
  os::assertMainThread("Application::endDialogs");
  // Gathered first: a window that hides runs hooks, which may add or drop windows. Alerts and
  // panels are owned by their shared pointers.
  std::vector<std::weak_ptr<Responder>> running;
  std::vector<std::weak_ptr<Responder>> sheets;
  for (Window* w : windows_) {
    if (!w->isVisible()) continue;
    if (w->role() == "alert" || w->role() == "panel") running.push_back(w->weak_from_this());
    if (w->role() == "sheet" && w->contentViewController()) sheets.push_back(w->contentViewController());
  }
  for (const auto& weak : sheets) {
    std::shared_ptr<Responder> keep = weak.lock();
    auto* vc = static_cast<ViewController*>(keep.get());
    // The presenter is checked again because ending one sheet may already have dismissed this one.
    if (vc && vc->presentingViewController()) vc->cancelSheet();
  }
  for (const auto& weak : running) {
    std::shared_ptr<Responder> keep = weak.lock();
    auto* w = static_cast<Window*>(keep.get());
    // An earlier step may have hidden this window already; ending it twice would run its hooks
    // again.
    if (!w || !w->isVisible()) continue;
    if (Window* parent = w->sheetParent())
      parent->endSheet(*w);
    else
      w->orderOut();
  }
}

void Application::retainShown(Window* w) {
  // A window that no std::shared_ptr owns is not kept; its owner must keep it alive while it
  // shows.
  auto sp = w->weak_from_this().lock();
  if (!sp) return;
  for (auto& s : shown_)
    if (s.get() == w) return;
  shown_.push_back(std::static_pointer_cast<Window>(sp));
}

void Application::releaseHidden(Window* w) {
  auto it = std::find_if(shown_.begin(), shown_.end(), [&](const auto& s) { return s.get() == w; });
  if (it == shown_.end()) return;
  auto keep = std::move(*it);
  shown_.erase(it);
  // This may be the last reference, and dropping it at once could destroy the window while the
  // caller that hid it still uses it.
  detail::releaseLater(std::move(keep));
}

// ---- events ----

std::shared_ptr<void> Application::addLocalMonitorForEvents(uint64_t mask, Monitor monitor) {
  // The same pointer serves as the stored function and as the token, so removeMonitor() can find
  // the entry by comparing addresses.
  auto fn = std::make_shared<Monitor>(std::move(monitor));
  monitors_.push_back(MonitorEntry{mask, fn});
  return fn;
}

void Application::removeMonitor(const std::shared_ptr<void>& token) {
  monitors_.erase(std::remove_if(monitors_.begin(), monitors_.end(),
                                 [&](const MonitorEntry& m) { return m.fn == token; }),
                  monitors_.end());
}

void Application::dispatch(const Event& e, const std::function<void(const Event&)>& handle) {
  os::assertMainThread("Application::sendEvent");
  CurrentEventScope scope(currentEvent_, &e);
  const Event* ev = &e;
  auto monitors = monitors_;  // monitors may come and go while one runs
  for (auto& m : monitors) {
    // The mask is tested against the current event, so a monitor that returns one of another type
    // changes which later monitors see it. A monitor removed meanwhile still gets this event, as
    // the copied list holds it.
    if (!(m.mask & ev->mask()) || !*m.fn) continue;
    // The result is used by pointer, so an event a monitor puts in place must live until
    // dispatch() returns.
    ev = (*m.fn)(*ev);
    if (!ev) return;
    currentEvent_ = ev;
  }
  if (handle) handle(*ev);
}

void Application::sendEvent(const Event& e) {
  uint64_t generation = generation_;
  dispatch(e, [this, generation](const Event& ev) {
    // The address is compared first, so generation_ is not read from an instance that is gone.
    auto alive = [&] { return g_app.get() == this && generation_ == generation; };
    switch (ev.type) {
      case EventType::keyDown:
      case EventType::keyUp: {
        Window* w = keyEventWindow(ev);
        if (!w) return;
        auto keepWindow = w->weak_from_this().lock();
        // The order counts: a key equivalent may end the instance, and then nothing further may
        // touch it, even if the key was not reported as taken.
        if (takenAsKeyEquivalent(*w, ev) || !alive() || closedMenuOnEscape(*w, ev)) return;
        Responder* r = w->firstResponder();
        // A responder behind a blocking view hears no key: the window takes it.
        if (auto* v = dynamic_cast<View*>(r); v && v->blockedBy()) r = w;
        if (ev.type == EventType::keyDown)
          r->keyDown(ev);
        else
          r->keyUp(ev);
        return;
      }
      case EventType::leftMouseDown:
      case EventType::rightMouseDown: {
        Window* w = ev.window;
        if (!w || !w->isVisible() || w->ignoresMouseEvents || !w->contentView()) return;
        auto keepWindow = w->weak_from_this().lock();
        View* hit = w->contentView()->hitTest(ev.locationInWindow);
        if (!hit) return;
        // Held because making the window key, or the handler itself, may remove the view from its
        // tree.
        auto keep = hit->weakSelf().lock();
        if (w->canBecomeKey() && keyWindow_ != w) w->makeKey();
        if (ev.type == EventType::leftMouseDown) {
          // Remembered so that the release reaches the pressed view even when the pointer has left
          // it.
          mouseDownView_ = hit->weakSelf();
          hit->mouseDown(ev);
        } else {
          hit->rightMouseDown(ev);
        }
        return;
      }
      case EventType::leftMouseUp:
      case EventType::rightMouseUp: {
        std::shared_ptr<View> target;
        if (ev.type == EventType::leftMouseUp) {
          target = mouseDownView_.lock();
          // Forgotten after one release, so a later one without a press goes by hit test, as right
          // button releases do.
          mouseDownView_.reset();
        }
        if (!target && ev.window && ev.window->isVisible() && ev.window->contentView())
          if (View* hit = ev.window->contentView()->hitTest(ev.locationInWindow))
            target = hit->weakSelf().lock();
        if (!target) return;
        if (ev.type == EventType::leftMouseUp)
          target->mouseUp(ev);
        else
          target->rightMouseUp(ev);
        return;
      }
      case EventType::mouseEntered:
      case EventType::mouseExited: {
        if (!ev.trackingArea) return;
        auto owner = ev.trackingArea->owner.lock();
        if (!owner) return;
        if (ev.type == EventType::mouseEntered)
          owner->mouseEntered(ev);
        else
          owner->mouseExited(ev);
        return;
      }
      default:
        return;
    }
  });
}

bool Application::sendKeyEvent(const Event& e) {
  if (!e.isKey() && e.type != EventType::flagsChanged) return false;
  // passed stays false when a monitor swallows the event, and the result is then true. With no
  // window to take the key, passed is true and taken false, so the host's widgets get it.
  bool passed = false, taken = false;
  dispatch(e, [&](const Event& ev) {
    passed = true;
    Window* w = keyEventWindow(ev);
    if (!w) return;
    auto keepWindow = w->weak_from_this().lock();
    taken = takenAsKeyEquivalent(*w, ev) || closedMenuOnEscape(*w, ev);
  });
  return !passed || taken;
}

Window* Application::keyEventWindow(const Event& e) const {
  // An event that names a hidden window goes nowhere; it does not fall back to the key window.
  Window* w = e.window ? e.window : keyWindow();
  return w && w->isVisible() ? w : nullptr;
}

void Application::movePointer(Window* window, Point location) {
  std::vector<std::shared_ptr<TrackingArea>> now;
  if (window && window->isVisible() && window->contentView())
    collectTrackingAreas(*window->contentView(), location, now);
  std::vector<std::shared_ptr<TrackingArea>> left, entered;
  // Compares the areas under the pointer before and now: from A, B to B, C, A is left, C is
  // entered and B hears nothing. Areas destroyed meanwhile drop out without an exit.
  for (auto& w : pointerInside_) {
    auto a = w.lock();
    if (a && std::find(now.begin(), now.end(), a) == now.end()) left.push_back(a);
  }
  for (auto& a : now) {
    bool was = std::any_of(pointerInside_.begin(), pointerInside_.end(),
                           [&](const auto& w) { return w.lock() == a; });
    if (!was) entered.push_back(a);
  }
  // Updated before any event goes out, so a handler that moves the pointer again compares with the
  // new position.
  pointerInside_.clear();
  for (auto& a : now) pointerInside_.push_back(a);
  uint64_t generation = generation_;
  for (auto& a : left) {
    Event e = Event::mouse(EventType::mouseExited, location, window);
    e.trackingArea = a;
    sendEvent(e);
    // A handler may have ended the instance; the remaining areas belong to it and are dropped.
    if (g_app.get() != this || generation_ != generation) return;
  }
  for (auto& a : entered) {
    Event e = Event::mouse(EventType::mouseEntered, location, window);
    e.trackingArea = a;
    sendEvent(e);
    if (g_app.get() != this || generation_ != generation) return;
  }
}

// ---- actions ----

bool Application::sendAction(const std::string& action, void* sender) {
  os::assertMainThread("Application::sendAction");
  auto delegate = delegate_;
  // Reads the field rather than keyWindow(), so actions still find their window while another
  // application is in front.
  Window* kw = keyWindow_ && keyWindow_->isVisible() ? keyWindow_ : nullptr;
  auto keepWindow = kw ? kw->weak_from_this().lock() : nullptr;
  // Bounds the walk, so a responder chain that loops back on itself still ends.
  int guard = 0;
  for (Responder* r = kw ? kw->firstResponder() : nullptr; r && guard < 10000;
       r = r->nextResponder(), ++guard) {
    if (r->tryToPerform(action, sender)) return true;
    if (auto* w = dynamic_cast<Window*>(r)) {
      auto* d = dynamic_cast<Responder*>(w->delegate());
      // A window's delegate is tried right after the window, unless it is also the window's
      // controller, which the chain reaches by itself.
      if (d && d != static_cast<Responder*>(w->windowController()) && d->tryToPerform(action, sender))
        return true;
    }
  }
  if (auto* d = dynamic_cast<Responder*>(delegate.get())) return d->tryToPerform(action, sender);
  return false;
}

// ---- status item ----

StatusItem& Application::statusItem() {
  if (!statusItem_) statusItem_ = std::make_unique<StatusItem>();
  return *statusItem_;
}

void Application::removeStatusItem() {
  // Moved out first, so hasStatusItem() is already false while the item is being destroyed.
  auto old = std::move(statusItem_);
  old.reset();
}

}  // namespace ui
