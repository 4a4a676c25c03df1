/*
 * Keeps a tree in which parents own their subviews and subviews point back with raw pointers, and
 * answers geometry, hit testing, event routing and blocking by walking it. A change of parent runs
 * inside ViewTree::changing, which calls the controllers' appearance hooks around the edit. The
 * edit also hands the window down to the whole subtree, so window_ can be read without climbing to
 * the root.
 */
#include "platform/ui/view.h"

#include <algorithm>

#include "platform/os/runloop.h"
#include "platform/ui/controller.h"
#include "platform/ui/internal.h"
#include "platform/ui/menu.h"
#include "platform/ui/view_tree.h"
#include "platform/ui/window.h"

namespace ui {

// Subviews that someone else holds outlive this view, so their raw pointers back to it and to the
// window are cleared here, without calling any hook.
View::~View() {
  for (auto& s : subviews_) {
    s->superview_ = nullptr;
    if (window_) ViewTree::quietDetach(*s);
  }
  if (window_ && window_->firstResponder_ == this) window_->firstResponder_ = nullptr;
  if (menu_ && menu_->openedFrom_ == this) menu_->openedFrom_ = nullptr;
}

void View::setFrame(const Rect& frame) {
  os::assertMainThread("View::setFrame");
  bool resized = frame.size != frame_.size;
  frame_ = frame;
  // A move alone needs no update: tracking rectangles are local, and rectInWindow works out their
  // place when asked.
  if (resized && window_) updateTrackingAreas();
}

// Adds up the origins of this view and its ancestors, the root's included: x = 5 in a view at 10
// inside a root at 100 gives 115.
Point View::convertToWindow(Point local) const {
  Point p{local.x + frame_.origin.x, local.y + frame_.origin.y};
  return superview_ ? superview_->convertToWindow(p) : p;
}

// Conversion is a pure shift, so the window position of the local origin is the whole offset to
// subtract.
Point View::convertFromWindow(Point inWindow) const {
  Point origin = convertToWindow(Point{0, 0});
  return Point{inWindow.x - origin.x, inWindow.y - origin.y};
}

Rect View::frameInWindow() const {
  Point o = convertToWindow(Point{0, 0});
  return Rect(o.x, o.y, frame_.width(), frame_.height());
}

void View::setHidden(bool hidden) {
  os::assertMainThread("View::setHidden");
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  announceContentChange();
}

void View::contentDidChange(View& changed) {
  (void)changed;
  announceContentChange();
}

bool View::isHiddenOrHasHiddenAncestor() const {
  for (const View* v = this; v; v = v->superview_)
    if (v->hidden_) return true;
  return false;
}

void View::setIdentifier(std::string id) {
  os::assertMainThread("View::setIdentifier");
  identifier_ = std::move(id);
}

void View::setToolTip(std::string tip) {
  os::assertMainThread("View::setToolTip");
  toolTip_ = std::move(tip);
}

void View::addSubview(std::shared_ptr<View> sub) { addSubview(std::move(sub), Order::above, nullptr); }

void View::addSubview(std::shared_ptr<View> sub, Order order, const View* relativeTo) {
  os::assertMainThread("View::addSubview");
  // Taking in a view that stands above this one would close a cycle of owning pointers.
  if (!sub || sub.get() == this || isDescendantOf(*sub)) return;
  Window* newWindow = window_;
  bool newParent = sub->superview_ != this;
  ViewTree::changing(*sub, ViewTree::visibleOrNull(newWindow), [&] {
    if (sub->superview_) {
      // Reordering within the same parent keeps all constraints; only a new parent drops those
      // that reach outside the subtree.
      ViewTree::detachFromParent(*sub, newParent);
    } else if (Window* w = sub->window_; w && w->contentView_ == sub) {
      // A content view taken into another tree leaves its window without content.
      w->contentView_ = nullptr;
      if (w->contentViewController_ && w->contentViewController_->view_ == sub)
        detail::releaseLater(std::move(w->contentViewController_));
    }
    // Looked up after the detach, because taking `sub` out of this same list shifts the positions
    // and invalidates iterators.
    auto pos = subviews_.end();
    if (relativeTo) {
      auto it = std::find_if(subviews_.begin(), subviews_.end(),
                             [&](const auto& s) { return s.get() == relativeTo; });
      if (it != subviews_.end()) pos = order == Order::above ? it + 1 : it;
    } else if (order == Order::below) {
      pos = subviews_.begin();
    }
    // The parent and the list are set first, so that the hooks moveToWindow calls find the view in
    // its new place.
    sub->superview_ = this;
    subviews_.insert(pos, sub);
    ViewTree::moveToWindow(*sub, newWindow);
  });
  if (newParent) sub->viewDidMoveToSuperview();
}

void View::removeFromSuperview() {
  os::assertMainThread("View::removeFromSuperview");
  if (!superview_) return;
  // The detach erases the parent's owning pointer, so this one keeps the view alive until its last
  // hook has returned.
  auto keep = weakSelf().lock();
  ViewTree::changing(*this, nullptr, [&] {
    ViewTree::detachFromParent(*this, true);
    ViewTree::moveToWindow(*this, nullptr);
  });
  viewDidMoveToSuperview();
}

void View::removeAllSubviews() {
  // A copy, since each removal erases from subviews_.
  auto subs = subviews_;
  for (auto& s : subs) s->removeFromSuperview();
}

bool View::isDescendantOf(const View& ancestor) const {
  for (const View* v = this; v; v = v->superview_)
    if (v == &ancestor) return true;
  return false;
}

View* View::findView(const std::string& identifier) {
  if (identifier_ == identifier) return this;
  for (auto& s : subviews_)
    if (View* f = s->findView(identifier)) return f;
  return nullptr;
}

// Subviews are asked from the last to the first, so the front one wins where they overlap. They
// are asked only when the point lies in this view's frame, so a part that sticks out of it takes
// no hit.
View* View::hitTest(Point p) {
  if (hidden_ || !frame_.contains(p)) return nullptr;
  Point local{p.x - frame_.origin.x, p.y - frame_.origin.y};
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
    if (View* hit = (*it)->hitTest(local)) return hit;
  return this;
}

// A controller comes before the superview, so a controller's root view passes events to it first;
// a root without a controller hands on to the window only as that window's content view.
Responder* View::nextResponder() const {
  if (controller_ && controller_->view_.get() == this) return controller_;
  if (superview_) return superview_;
  if (window_ && window_->contentView_.get() == this) return window_;
  return nullptr;
}

bool View::performKeyEquivalent(const Event& e) {
  // Walks a copy, as a handler may change the subviews. Hidden ones are skipped before the
  // blocking test, so a hidden gate stops no key.
  auto subs = subviews_;
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    if ((*it)->isHidden()) continue;
    if ((*it)->performKeyEquivalent(e)) return true;
    // What lies behind a blocking view takes no key.
    if ((*it)->blocksViewsBehind()) return false;
  }
  return false;
}

// Looks, at each level up to the root, at the siblings later in the list, which lie in front. With
// siblings a, gate, b, the gate blocks a and its subtree but not b.
const View* View::blockedBy() const {
  for (const View* v = this; v->superview_; v = v->superview_) {
    const auto& siblings = v->superview_->subviews_;
    auto at = std::find_if(siblings.begin(), siblings.end(), [v](const auto& s) { return s.get() == v; });
    for (auto it = at == siblings.end() ? at : std::next(at); it != siblings.end(); ++it)
      if ((*it)->blocksViewsBehind_ && !(*it)->isHidden()) return it->get();
  }
  return nullptr;
}

void View::rightMouseDown(const Event& e) {
  if (menu_) {
    // This owner keeps the menu alive through popUp, even if setMenu replaces it meanwhile.
    auto m = menu_;
    m->openedFrom_ = this;
    Point p = e.locationInWindow;
    // Shifts the point by the window's origin: (20, 30) in a window at (100, 200) becomes (120,
    // 230).
    if (window_) p = Point{p.x + window_->frame().minX(), p.y + window_->frame().minY()};
    m->popUp(p);
    return;
  }
  Responder::rightMouseDown(e);
}

std::shared_ptr<TrackingArea> View::addTrackingArea(uint64_t options, Rect rect) {
  auto area = std::make_shared<TrackingArea>();
  area->options = options;
  area->rect = rect;
  addTrackingArea(area);
  return area;
}

void View::addTrackingArea(std::shared_ptr<TrackingArea> area) {
  if (!area) return;
  // Weak, because the view owns its areas and a strong pointer back would keep both alive. Adding
  // an area again sets the owner anew but does not list it twice.
  area->owner = weakSelf();
  if (std::find(trackingAreas_.begin(), trackingAreas_.end(), area) == trackingAreas_.end())
    trackingAreas_.push_back(std::move(area));
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
  trackingAreas_.erase(std::remove(trackingAreas_.begin(), trackingAreas_.end(), area), trackingAreas_.end());
}

Rect TrackingArea::rectInWindow() const {
  auto v = owner.lock();
  if (!v || !v->window()) return Rect();
  Rect r = (options & TrackingOptions::inVisibleRect) ? v->bounds() : rect;
  Point o = v->convertToWindow(r.origin);
  return Rect(o.x, o.y, r.width(), r.height());
}

void View::setWantsLayer(bool wants) {
  os::assertMainThread("View::setWantsLayer");
  // An existing layer keeps its properties when asked for again; turning layers off discards them.
  if (wants && !layer_)
    layer_.emplace();
  else if (!wants)
    layer_.reset();
}

void View::setBackgroundColor(std::optional<Color> color) {
  // Makes sure layer_ holds a value before it is written through; nullopt clears the colour but
  // leaves the layer.
  setWantsLayer(true);
  layer_->backgroundColor = std::move(color);
}

}  // namespace ui
