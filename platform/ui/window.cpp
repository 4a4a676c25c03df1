/*
 * Models windows: their frame, content view, sheets, visibility and key status, with the
 * application keeping the order and the backend told of each show or hide. Showing and hiding go
 * through setVisibleInternal(), which makes the change inside ViewTree::changing() so that
 * controller hooks match it. After construction the application is reached through
 * registeredApp(), so a window left over from an ended instance does not touch a later one. Links
 * between a sheet and its parent are raw pointers in both directions and must be cleared in pairs.
 */
#include "platform/ui/window.h"

#include <algorithm>
#include <climits>

#include "platform/os/runloop.h"
#include "platform/ui/application.h"
#include "platform/ui/controller.h"
#include "platform/ui/internal.h"
#include "platform/ui/menu.h"
#include "platform/ui/view.h"
#include "platform/ui/view_tree.h"

namespace ui {

// The key is the index into the table, so the entries must keep the order of the WindowLevelKey
// constants. Levels do not rise with keys: key 7 gives 20, but key 10 gives 8.
int windowLevelForKey(int key) {
  static constexpr int kLevels[] = {
      0,             // base
      INT_MIN + 1,   // minimum
      INT_MIN + 20,  // desktop
      INT_MIN + 30,  // backstop
      0,             // normal
      3,             // floating
      3,             // torn-off menu
      20,            // dock
      24,            // main menu
      25,            // status
      8,             // modal panel
      101,           // pop-up menu
      500,           // dragging
      1000,          // screen saver
      INT_MAX - 16,  // maximum window
      102,           // overlay
      200,           // help
      19,            // utility
      INT_MIN + 21,  // desktop icon
      INT_MAX - 17,  // cursor
      1500,          // assistive tech high
  };
  // The table has 21 entries, so key 21 is the first to yield INT_MAX; a negative key yields it
  // too.
  if (key >= 0 && key < static_cast<int>(std::size(kLevels))) return kLevels[key];
  return INT_MAX;
}

namespace {
// Generation 0 means the window belongs to no application. A generation that differs from the
// running one belongs to an earlier instance. Both give nullptr, and callers then skip the
// application's part.
Application* registeredApp(uint64_t generation) {
  if (generation == 0 || !Application::isRunning()) return nullptr;
  Application& app = Application::shared();
  return app.generation() == generation ? &app : nullptr;
}
}  // namespace

Window::Window(Rect contentRect, uint64_t styleMask, const std::optional<Screen>& screen)
    : styleMask_(styleMask) {
  frame_ = contentRect;
  // With a screen, the origin is relative to it: (100, 50) on a screen starting at (1440, 0)
  // becomes (1540, 50).
  if (screen) {
    frame_.origin.x += screen->frame.minX();
    frame_.origin.y += screen->frame.minY();
  }
  contentView_ = std::make_shared<View>(Rect(0, 0, frame_.width(), frame_.height()));
  contentView_->window_ = this;
  if (Application::isRunning()) {
    Application& app = Application::shared();
    appGeneration_ = app.generation();
    app.registerWindow(this);
  }
}

Window::~Window() {
  // Whichever window survives would otherwise keep a dangling pointer. The parent's link is
  // cleared only if it still names this window, since another sheet may have taken its place.
  if (attachedSheet_) attachedSheet_->sheetParent_ = nullptr;
  if (sheetParent_ && sheetParent_->attachedSheet_ == this) sheetParent_->attachedSheet_ = nullptr;
  if (Application* app = registeredApp(appGeneration_)) {
    if (visible_)
      if (Backend* b = detail::backendIfInstalled()) b->windowVisibilityChanged(*this, false);
    app->unregisterWindow(this);
  }
  // The content view is shared and may outlive the window, so it is detached here.
  if (contentView_) ViewTree::quietDetach(*contentView_);
}

// With the generation at 0 the window can still be shown later, but it takes no part in ordering
// or key status.
void Window::detachFromApplication() {
  visible_ = false;
  appGeneration_ = 0;
  if (contentView_) {
    // Controllers forget that they appeared, without hooks.
    ViewTree::forgetAppearance(*contentView_);
  }
}

void Window::setTitle(std::string t) {
  os::assertMainThread("Window::setTitle");
  title_ = std::move(t);
}

void Window::setLevelKey(int key) {
  os::assertMainThread("Window::setLevelKey");
  levelKey_ = key;
  if (visible_)
    if (Application* app = registeredApp(appGeneration_)) app->orderFront(this);
}

void Window::setStyleMask(uint64_t mask) {
  os::assertMainThread("Window::setStyleMask");
  styleMask_ = mask;
}

// Order matters here: a sheet ends before its parent hides, layout runs before the window shows,
// and the flag, the application and the backend change together in `apply`.
void Window::setVisibleInternal(bool visible, bool front) {
  os::assertMainThread("Window visibility");
  Application* app = registeredApp(appGeneration_);
  // Repeating the current state runs no hooks and makes no backend call; at most it brings a shown
  // window to the front.
  if (visible_ == visible) {
    if (visible && front && app) app->orderFront(this);
    return;
  }
  if (!visible && attachedSheet_) endSheetWithWindow();
  // Laid out first, so appear hooks find the constraints already applied.
  if (visible) layoutIfNeeded();
  // The flag flips inside the change, letting ViewTree::changing() see the old state before it and
  // the new one after.
  auto apply = [&] {
    visible_ = visible;
    if (app) {
      if (visible) {
        if (front) app->orderFront(this);
        app->retainShown(this);
      } else {
        if (app->keyWindow_ == this) app->setKeyWindow(app->nextKeyCandidate(this));
        app->releaseHidden(this);
      }
    }
    if (Backend* b = detail::backendIfInstalled()) b->windowVisibilityChanged(*this, visible);
  };
  if (contentView_) {
    // This copy keeps the view alive even if a hook replaces the window's content view meanwhile.
    auto content = contentView_;
    ViewTree::changing(*content, visible ? this : nullptr, apply);
  } else {
    apply();
  }
}

void Window::setIsVisible(bool visible) { setVisibleInternal(visible, true); }

void Window::orderFront() { setVisibleInternal(true, true); }

void Window::orderBack() {
  // Shown without fronting; the separate call then sends it back, including when it was already
  // visible.
  setVisibleInternal(true, false);
  if (Application* app = registeredApp(appGeneration_)) app->orderBack(this);
}

void Window::makeKeyAndOrderFront() {
  setVisibleInternal(true, true);
  makeKey();
}

void Window::makeKey() {
  // A hidden window cannot become key, which is why makeKeyAndOrderFront() shows it first. By
  // default an untitled one cannot either.
  if (!canBecomeKey() || !visible_) return;
  if (Application* app = registeredApp(appGeneration_)) app->setKeyWindow(this);
}

bool Window::isKeyWindow() const {
  Application* app = registeredApp(appGeneration_);
  return app && app->keyWindow() == this;
}

void Window::center() {
  auto s = screen();
  std::optional<Screen> target = s;
  // A window that overlaps no screen is centred on the first one listed. On a 1440 x 900 screen at
  // (0, 0), a 480 x 270 window lands at (480, 315).
  if (!target) {
    auto all = backend().screens();
    if (!all.empty()) target = all.front();
  }
  if (!target) return;
  const Rect& sf = target->frame;
  setFrameOrigin(
      Point{sf.minX() + (sf.width() - frame_.width()) / 2, sf.minY() + (sf.height() - frame_.height()) / 2});
}

void Window::close() {
  os::assertMainThread("Window::close");
  // The delegate or the hiding may drop the last owner, so the window holds itself until the end.
  // The delegate hears of the close while the window's visibility is still unchanged.
  auto keep = weak_from_this().lock();
  if (delegate_) delegate_->windowWillClose(*this);
  setIsVisible(false);
}

bool Window::performUserClose() {
  os::assertMainThread("Window::performUserClose");
  if (!isClosable()) return false;
  if (shouldClose) {
    // Called through a copy, because the callable may replace or clear shouldClose while it runs.
    auto f = shouldClose;
    if (!f()) return false;
  }
  if (delegate_ && !delegate_->windowShouldClose(*this)) return false;
  close();
  return true;
}

void Window::setFrame(const Rect& frame, bool /*display*/) {
  os::assertMainThread("Window::setFrame");
  frame_ = frame;
  if (contentView_) {
    // The content view's frame is in the window's own coordinates, so its origin stays (0, 0)
    // wherever the window moves.
    contentView_->setFrame(Rect(0, 0, frame.width(), frame.height()));
    layoutIfNeeded();
  }
}

std::optional<Screen> Window::screen() const {
  auto screens = backend().screens();
  Point c{frame_.minX() + frame_.width() / 2, frame_.minY() + frame_.height() / 2};
  for (const auto& s : screens)
    if (s.frame.contains(c)) return s;
  std::optional<Screen> best;
  double bestArea = 0;
  for (const auto& s : screens) {
    double w = std::min(frame_.maxX(), s.frame.maxX()) - std::max(frame_.minX(), s.frame.minX());
    double h = std::min(frame_.maxY(), s.frame.maxY()) - std::max(frame_.minY(), s.frame.minY());
    // Screens that merely touch the frame have no overlap and do not count. The comparison is
    // strict, so on equal areas the screen listed first wins.
    if (w > 0 && h > 0 && w * h > bestArea) {
      bestArea = w * h;
      best = s;
    }
  }
  return best;
}

// The old view leaves in one pass of hooks and the new one enters in another, so disappear hooks
// run before appear hooks. Null leaves the window without content.
void Window::setContentView(std::shared_ptr<View> view) {
  os::assertMainThread("Window::setContentView");
  if (view == contentView_) return;
  auto keepWindow = weak_from_this().lock();
  if (auto old = contentView_) {
    ViewTree::changing(*old, nullptr, [&] {
      contentView_ = nullptr;
      ViewTree::moveToWindow(*old, nullptr);
    });
    detail::releaseLater(old);
  }
  // The controller stays only when the incoming view is its own; setContentViewController() relies
  // on this.
  if (contentViewController_ && contentViewController_->view_ != view)
    detail::releaseLater(std::move(contentViewController_));
  if (!view) return;
  ViewTree::changing(*view, visible_ ? this : nullptr, [&] {
    // A view has one place at a time. It leaves its superview, or the other window whose content
    // it was; that window is left without a content view and gives up a controller that owned the
    // view.
    if (view->superview_) {
      ViewTree::detachFromParent(*view, true);
    } else if (Window* other = view->window_; other && other != this && other->contentView_ == view) {
      other->contentView_ = nullptr;
      if (other->contentViewController_ && other->contentViewController_->view_ == view)
        detail::releaseLater(std::move(other->contentViewController_));
    }
    contentView_ = view;
    // Sized before the move, so views told of their new window already find the root filling it.
    view->frame_ = Rect(0, 0, frame_.width(), frame_.height());
    ViewTree::moveToWindow(*view, this);
  });
  layoutIfNeeded();
}

void Window::setContentViewController(std::shared_ptr<ViewController> vc) {
  os::assertMainThread("Window::setContentViewController");
  if (vc == contentViewController_) return;
  // A null controller replaces the old one with a plain empty view. The new controller is stored
  // before setContentView() runs, otherwise the check there would not find it matching its view.
  std::shared_ptr<View> view = vc ? vc->view() : std::make_shared<View>();
  detail::releaseLater(std::move(contentViewController_));
  contentViewController_ = std::move(vc);
  setContentView(view);
}

void Window::layoutIfNeeded() {
  if (contentView_) contentView_->layoutSubtreeIfNeeded();
}

bool Window::makeFirstResponder(Responder* r) {
  // With the pointer null, firstResponder() reports the window itself. A responder that refuses
  // leaves the present one in place.
  if (!r || r == this) {
    firstResponder_ = nullptr;
    return true;
  }
  if (!r->acceptsFirstResponder()) return false;
  firstResponder_ = r;
  return true;
}

Responder* Window::nextResponder() const { return windowController_; }

void Window::beginSheet(Window& sheet) {
  if (&sheet == this) return;
  // A window has one sheet at a time, so a different one is ended before the new one is linked.
  if (attachedSheet_ && attachedSheet_ != &sheet) endSheet(*attachedSheet_);
  attachedSheet_ = &sheet;
  sheet.sheetParent_ = this;
  Rect f = sheet.frame_;
  // Centred across the parent with the maxY edges aligned: for a parent at (100, 100) sized 800 x
  // 600, a 400 x 200 sheet goes to (300, 500).
  sheet.setFrame(Rect(frame_.minX() + (frame_.width() - f.width()) / 2, frame_.maxY() - f.height(), f.width(),
                      f.height()));
  sheet.makeKeyAndOrderFront();
}

void Window::endSheetWithWindow() {
  std::shared_ptr<Window> sheet = std::static_pointer_cast<Window>(attachedSheet_->weak_from_this().lock());
  if (!sheet) return;
  // A controller's sheet is dismissed; an alert's host hears that its window went (no answer).
  if (const auto& vc = sheet->contentViewController(); vc && vc->presentingViewController()) vc->dismiss();
  // Dismissing the controller may already have ended the sheet, so the link is tested again.
  if (attachedSheet_ == sheet.get()) endSheet(*sheet);
}

void Window::endSheet(Window& sheet) {
  // Holds the sheet while it hides, since its links are still read and cleared afterwards.
  auto keep = sheet.weak_from_this().lock();
  sheet.setIsVisible(false);
  if (attachedSheet_ == &sheet) attachedSheet_ = nullptr;
  if (sheet.sheetParent_ == this) sheet.sheetParent_ = nullptr;
}

// Pairs compare by the flag first: a sheet at level 0 gives {true, 0} and outranks an ordinary
// window at level 101, {false, 101}.
std::pair<bool, int> stackingRank(const Window& window) {
  const std::string& role = window.role();
  return {role == "alert" || role == "panel" || role == "sheet", window.levelValue()};
}

bool coversItsScreen(const Window& window) {
  if ((window.styleMask() & StyleMask::titled) != 0 || window.role() == "menu") return false;
  std::optional<Screen> screen = window.screen();
  if (!screen) return false;
  // Half a point either way: frames made from a screen's size in floating point.
  constexpr double kSlack = 0.5;
  const Rect& f = window.frame();
  const Rect& s = screen->frame;
  // Each edge is tested alone, so a frame larger than the screen also covers it. With the screen's
  // maxX at 1440, a frame ending at 1439.6 passes and one ending at 1439.4 does not.
  return f.minX() <= s.minX() + kSlack && f.minY() <= s.minY() + kSlack && f.maxX() >= s.maxX() - kSlack &&
         f.maxY() >= s.maxY() - kSlack;
}

}  // namespace ui
