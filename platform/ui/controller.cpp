/*
 * Loads views and windows on first use and ties controllers to them, to child controllers and to
 * sheets. Owners hold shared pointers downwards, while the links back up are raw, so each change
 * of owner or destruction must clear them. Objects that may be running code when they are dropped
 * go to detail::releaseLater. A sheet and its controller own each other until dismissal breaks the
 * cycle.
 */
#include "platform/ui/controller.h"

#include <algorithm>

#include "platform/os/runloop.h"
#include "platform/ui/internal.h"
#include "platform/ui/view_tree.h"

namespace ui {

// ---- ViewController ----

ViewController::~ViewController() {
  // The view may have been given to another controller since, whose link must stay.
  if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
  for (auto& c : children_)
    if (c->parent_ == this) c->parent_ = nullptr;
  for (auto& p : presented_) {
    if (p->presenting_ == this) p->presenting_ = nullptr;
    // A sheet still up as its presenter goes: the sheet window and its controller hold each other.
    std::shared_ptr<Window> sheet = std::move(p->sheetWindow_);
  }
}

const std::shared_ptr<View>& ViewController::view() {
  if (!view_ && !loading_) {
    // While loading, a nested view() call returns the view set so far, possibly null, instead of
    // recursing. The flag drops before viewDidLoad, which can therefore use view() normally. A
    // view set beforehand skips both loadView and viewDidLoad.
    loading_ = true;
    loadView();
    if (!view_) setView(std::make_shared<View>());
    loading_ = false;
    viewDidLoad();
  }
  return view_;
}

void ViewController::loadView() { setView(std::make_shared<View>()); }

void ViewController::setView(std::shared_ptr<View> view) {
  os::assertMainThread("ViewController::setView");
  if (view_ == view) return;
  if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
  view_ = std::move(view);
  if (view_) view_->controller_ = this;
  appearedIn_ = nullptr;
}

void ViewController::addChild(std::shared_ptr<ViewController> child) {
  if (!child || child.get() == this) return;
  // Leaves the old parent first, so a controller is in one child list at a time; adding an
  // existing child again moves it to the end.
  child->removeFromParent();
  child->parent_ = this;
  children_.push_back(std::move(child));
}

void ViewController::removeFromParent() {
  ViewController* p = parent_;
  if (!p) return;
  parent_ = nullptr;
  auto& list = p->children_;
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == this; });
  if (it == list.end()) return;
  auto keep = std::move(*it);  // may be this controller's last owner
  list.erase(it);
  detail::releaseLater(std::move(keep));
}

void ViewController::presentAsSheet(std::shared_ptr<ViewController> vc) {
  os::assertMainThread("ViewController::presentAsSheet");
  // A controller already presented is refused, since it has room for one presenter and one sheet
  // window.
  if (!vc || vc.get() == this || vc->presenting_) return;
  // Uses view_ directly, so presenting does not load this controller's own view; without a parent
  // window the sheet opens as a window of its own.
  Window* parent = view_ ? view_->window() : nullptr;
  const auto& v = vc->view();
  Rect f = v->frame();
  // Each side falls back separately: a view 600 wide and 0 high gives 600 by 270.
  double w = f.width() > 0 ? f.width() : 480, h = f.height() > 0 ? f.height() : 270;
  auto sheet = std::make_shared<Window>(Rect(0, 0, w, h), StyleMask::titled | StyleMask::docModalWindow);
  sheet->setRole("sheet");
  // These links are set before the sheet appears, so a dismiss() called while it comes up can find
  // its presenter and its sheet.
  vc->presenting_ = this;
  vc->sheetWindow_ = sheet;
  presented_.push_back(vc);
  sheet->setContentViewController(vc);
  if (parent)
    parent->beginSheet(*sheet);
  else
    sheet->makeKeyAndOrderFront();
}

void ViewController::dismiss() {
  if (presenting_) presenting_->dismissViewController(*this);
}

void ViewController::dismissViewController(ViewController& vc) {
  os::assertMainThread("ViewController::dismissViewController");
  auto it = std::find_if(presented_.begin(), presented_.end(), [&](const auto& p) { return p.get() == &vc; });
  if (it == presented_.end()) return;
  auto keep = std::move(*it);
  // Removed before the sheet closes, so a second dismissal made during closing finds nothing and
  // returns. The reference in keep holds vc alive for the steps below.
  presented_.erase(it);
  auto sheet = std::move(vc.sheetWindow_);
  if (sheet) {
    if (Window* parent = sheet->sheetParent())
      parent->endSheet(*sheet);
    else
      sheet->orderOut();
    // Break the sheet <-> controller cycle; both go once nothing runs in them.
    detail::releaseLater(std::move(sheet->contentViewController_));
  }
  vc.presenting_ = nullptr;
  detail::releaseLater(std::move(sheet));
  detail::releaseLater(std::move(keep));
}

// Goes from the view to its superview, or to the window when the view is that window's content
// view. An unloaded view ends the chain and is not loaded for it.
Responder* ViewController::nextResponder() const {
  if (!view_) return nullptr;
  if (View* s = view_->superview()) return s;
  if (Window* w = view_->window(); w && w->contentView().get() == view_.get()) return w;
  return nullptr;
}

// ---- WindowController ----

WindowController::WindowController(std::shared_ptr<Window> window) { setWindow(std::move(window)); }

WindowController::~WindowController() {
  if (window_ && window_->windowController_ == this) window_->windowController_ = nullptr;
}

Window* WindowController::window() { return windowRef().get(); }

// Loading is tried once: loaded_ is set even if loadWindow gives no window, so callers must accept
// null. It is set before windowDidLoad, which can then ask for the window.
const std::shared_ptr<Window>& WindowController::windowRef() {
  if (!loaded_ && !loading_) {
    loading_ = true;
    loadWindow();
    loading_ = false;
    loaded_ = true;
    windowDidLoad();
  }
  return window_;
}

void WindowController::setWindow(std::shared_ptr<Window> window) {
  os::assertMainThread("WindowController::setWindow");
  if (!loading_) loaded_ = true;  // a window given from outside counts as loaded
  if (window == window_) return;
  if (window_ && window_->windowController_ == this) window_->windowController_ = nullptr;
  auto old = std::move(window_);
  window_ = std::move(window);
  if (window_) {
    // A window has one controller. The former one is left without a window and does not load
    // another.
    if (WindowController* other = window_->windowController_; other && other != this) other->window_.reset();
    window_->windowController_ = this;
  }
  detail::releaseLater(std::move(old));
}

void WindowController::loadWindow() { setWindow(std::make_shared<Window>()); }

// The first call loads the window. One that cannot become key is only brought to the front.
void WindowController::showWindow() {
  Window* w = window();
  if (!w) return;
  if (w->canBecomeKey())
    w->makeKeyAndOrderFront();
  else
    w->orderFront();
}

void WindowController::close() {
  if (Window* w = window()) w->close();
}

std::shared_ptr<ViewController> WindowController::contentViewController() {
  Window* w = window();
  return w ? w->contentViewController() : nullptr;
}

void WindowController::setContentViewController(std::shared_ptr<ViewController> vc) {
  if (Window* w = window()) w->setContentViewController(std::move(vc));
}

}  // namespace ui
