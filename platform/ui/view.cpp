#include "platform/ui/view.h"

#include <algorithm>
#include <set>

#include "platform/os/runloop.h"
#include "platform/ui/backend.h"
#include "platform/ui/controller.h"
#include "platform/ui/internal.h"
#include "platform/ui/menu.h"
#include "platform/ui/view_tree.h"
#include "platform/ui/window.h"

namespace ui {

// ---- appearance bookkeeping ----

namespace {

struct VcRef {
  std::shared_ptr<ViewController> strong;  // keeps shared controllers alive across their hooks
  ViewController* raw = nullptr;
  bool willDisappear = false;
  bool willAppear = false;
};

void forEachView(View& v, const std::function<void(View&)>& f) {
  f(v);
  auto subs = v.subviews();  // a copy: f may not change the tree, but keep it safe
  for (auto& s : subs) forEachView(*s, f);
}

void collect(View& root, std::vector<VcRef>& out) {
  forEachView(root, [&](View& v) {
    ViewController* vc = v.viewController();
    if (!vc || !vc->isViewLoaded() || vc->view().get() != &v) return;
    for (auto& r : out)
      if (r.raw == vc) return;
    VcRef r;
    r.raw = vc;
    if (auto sp = vc->weak_from_this().lock()) r.strong = std::static_pointer_cast<ViewController>(sp);
    out.push_back(std::move(r));
  });
}

}  // namespace

Window* ViewTree::visibleOrNull(Window* w) { return w && w->isVisible() ? w : nullptr; }

Window* ViewTree::visibleWindowOf(const ViewController& vc) {
  const View* v = vc.view_.get();
  return v ? visibleOrNull(v->window()) : nullptr;
}

void ViewTree::changing(View& root, Window* target, const std::function<void()>& change) {
  std::vector<VcRef> refs;
  collect(root, refs);
  for (auto& r : refs) {
    ViewController* vc = r.raw;
    if (vc->appearedIn_ == target) continue;
    if (vc->appearedIn_) {
      r.willDisappear = true;
      vc->viewWillDisappear();
    }
    if (target) {
      r.willAppear = true;
      vc->viewWillAppear();
    }
  }
  // Hooks may have changed the tree; reconcile what is there after the change as well.
  auto keepRoot = root.weakSelf().lock();
  change();
  collect(root, refs);
  Backend* b = detail::backendIfInstalled();
  for (auto& r : refs) {
    ViewController* vc = r.raw;
    Window* now = visibleWindowOf(*vc);
    Window* old = vc->appearedIn_;
    if (old == now) continue;
    if (old) {
      if (!r.willDisappear) vc->viewWillDisappear();
      vc->appearedIn_ = nullptr;
      vc->viewDidDisappear();
      if (b) b->viewControllerAppearance(*vc, *old, false);
    }
    if (now) {
      if (!r.willAppear) vc->viewWillAppear();
      vc->appearedIn_ = now;
      vc->viewDidAppear();
      if (b) b->viewControllerAppearance(*vc, *now, true);
    }
  }
}

void ViewTree::moveToWindow(View& root, Window* window) {
  Window* old = root.window_;
  if (old == window) return;
  if (old && old->firstResponder_) {
    if (auto* fr = dynamic_cast<View*>(old->firstResponder_); fr && (fr == &root || fr->isDescendantOf(root)))
      old->firstResponder_ = nullptr;
  }
  std::vector<View*> moved;
  std::function<void(View&)> set = [&](View& v) {
    v.window_ = window;
    moved.push_back(&v);
    for (auto& s : v.subviews_) set(*s);
  };
  set(root);
  for (View* v : moved) {
    v->viewDidMoveToWindow();
    if (window) v->updateTrackingAreas();
  }
}

void ViewTree::detachFromParent(View& root, bool dropOutside) {
  View* parent = root.superview_;
  if (!parent) return;
  if (dropOutside) {
    std::set<const View*> inside;
    forEachView(root, [&](View& v) { inside.insert(&v); });
    forEachView(root, [&](View& v) {
      auto cs = v.constraints_;
      for (auto& c : cs) {
        auto a = c->firstItem(), b = c->secondItem();
        View* other = a.get() == &v ? b.get() : a.get();
        if (other && !inside.count(other)) c->setActive(false);
      }
    });
  }
  auto& subs = parent->subviews_;
  subs.erase(std::remove_if(subs.begin(), subs.end(), [&](const auto& s) { return s.get() == &root; }),
             subs.end());
  root.superview_ = nullptr;
}

void ViewTree::quietDetach(View& root) {
  forEachView(root, [](View& v) {
    v.window_ = nullptr;
    if (ViewController* vc = v.controller_; vc && vc->view_.get() == &v) vc->appearedIn_ = nullptr;
  });
}

void ViewTree::forgetAppearance(View& root) {
  forEachView(root, [](View& v) {
    if (ViewController* vc = v.controller_; vc && vc->view_.get() == &v) vc->appearedIn_ = nullptr;
  });
}

// ---- View ----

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
  if (resized && window_) updateTrackingAreas();
}

Point View::convertToWindow(Point local) const {
  Point p{local.x + frame_.origin.x, local.y + frame_.origin.y};
  return superview_ ? superview_->convertToWindow(p) : p;
}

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
  if (!sub || sub.get() == this || isDescendantOf(*sub)) return;
  Window* newWindow = window_;
  bool newParent = sub->superview_ != this;
  ViewTree::changing(*sub, ViewTree::visibleOrNull(newWindow), [&] {
    if (sub->superview_) {
      ViewTree::detachFromParent(*sub, newParent);
    } else if (Window* w = sub->window_; w && w->contentView_ == sub) {
      // A content view taken into another tree leaves its window without content.
      w->contentView_ = nullptr;
      if (w->contentViewController_ && w->contentViewController_->view_ == sub)
        detail::releaseLater(std::move(w->contentViewController_));
    }
    auto pos = subviews_.end();
    if (relativeTo) {
      auto it = std::find_if(subviews_.begin(), subviews_.end(),
                             [&](const auto& s) { return s.get() == relativeTo; });
      if (it != subviews_.end()) pos = order == Order::above ? it + 1 : it;
    } else if (order == Order::below) {
      pos = subviews_.begin();
    }
    sub->superview_ = this;
    subviews_.insert(pos, sub);
    ViewTree::moveToWindow(*sub, newWindow);
  });
  if (newParent) sub->viewDidMoveToSuperview();
}

void View::removeFromSuperview() {
  os::assertMainThread("View::removeFromSuperview");
  if (!superview_) return;
  auto keep = weakSelf().lock();
  ViewTree::changing(*this, nullptr, [&] {
    ViewTree::detachFromParent(*this, true);
    ViewTree::moveToWindow(*this, nullptr);
  });
  viewDidMoveToSuperview();
}

void View::removeAllSubviews() {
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

View* View::hitTest(Point p) {
  if (hidden_ || !frame_.contains(p)) return nullptr;
  Point local{p.x - frame_.origin.x, p.y - frame_.origin.y};
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
    if (View* hit = (*it)->hitTest(local)) return hit;
  return this;
}

Responder* View::nextResponder() const {
  if (controller_ && controller_->view_.get() == this) return controller_;
  if (superview_) return superview_;
  if (window_ && window_->contentView_.get() == this) return window_;
  return nullptr;
}

bool View::performKeyEquivalent(const Event& e) {
  auto subs = subviews_;
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    if ((*it)->isHidden()) continue;
    if ((*it)->performKeyEquivalent(e)) return true;
    // What lies behind a blocking view takes no key.
    if ((*it)->blocksViewsBehind()) return false;
  }
  return false;
}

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
    auto m = menu_;
    m->openedFrom_ = this;
    Point p = e.locationInWindow;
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
  if (wants && !layer_)
    layer_.emplace();
  else if (!wants)
    layer_.reset();
}

void View::setBackgroundColor(std::optional<Color> color) {
  setWantsLayer(true);
  layer_->backgroundColor = std::move(color);
}

// ---- layout ----

namespace {

struct Axis {
  std::optional<double> low, high, size, center;  // minX/minY, maxX/maxY, width/height, centre
};

bool horizontal(LayoutAttribute a) {
  switch (a) {
    case LayoutAttribute::left:
    case LayoutAttribute::right:
    case LayoutAttribute::leading:
    case LayoutAttribute::trailing:
    case LayoutAttribute::width:
    case LayoutAttribute::centerX:
      return true;
    default:
      return false;
  }
}

double valueOf(const Rect& r, LayoutAttribute a) {
  switch (a) {
    case LayoutAttribute::left:
    case LayoutAttribute::leading:
      return r.minX();
    case LayoutAttribute::right:
    case LayoutAttribute::trailing:
      return r.maxX();
    case LayoutAttribute::top:
      return r.maxY();
    case LayoutAttribute::bottom:
      return r.minY();
    case LayoutAttribute::width:
      return r.width();
    case LayoutAttribute::height:
      return r.height();
    case LayoutAttribute::centerX:
      return r.minX() + r.width() / 2;
    case LayoutAttribute::centerY:
      return r.minY() + r.height() / 2;
    case LayoutAttribute::notAnAttribute:
      return 0;
  }
  return 0;
}

void setAxis(Axis& ax, LayoutAttribute a, double v) {
  switch (a) {
    case LayoutAttribute::left:
    case LayoutAttribute::leading:
    case LayoutAttribute::bottom:
      ax.low = v;
      break;
    case LayoutAttribute::right:
    case LayoutAttribute::trailing:
    case LayoutAttribute::top:
      ax.high = v;
      break;
    case LayoutAttribute::width:
    case LayoutAttribute::height:
      ax.size = v;
      break;
    case LayoutAttribute::centerX:
    case LayoutAttribute::centerY:
      ax.center = v;
      break;
    case LayoutAttribute::notAnAttribute:
      break;
  }
}

void resolve(const Axis& ax, double& origin, double& size, double intrinsic) {
  if (ax.size)
    size = *ax.size;
  else if (ax.low && ax.high)
    size = *ax.high - *ax.low;
  else if (intrinsic >= 0)
    size = intrinsic;
  if (ax.low)
    origin = *ax.low;
  else if (ax.high)
    origin = *ax.high - size;
  else if (ax.center)
    origin = *ax.center - size / 2;
}

// The rectangle of `other` in v's superview coordinates; nullopt when it is neither v's
// superview nor a sibling.
std::optional<Rect> relativeRect(const View& v, const View& other) {
  if (&other == v.superview()) return other.bounds();
  if (other.superview() && other.superview() == v.superview()) return other.frame();
  return std::nullopt;
}

void applyOwnConstraints(View& v) {
  Axis h, vert;
  bool any = false;
  for (const auto& c : v.constraints()) {
    auto first = c->firstItem();
    auto second = c->secondItem();
    LayoutAttribute attr;
    double value;
    if (first.get() == &v) {
      attr = c->firstAttribute();
      if (!c->hasSecondItem()) {
        value = c->constant();
      } else {
        if (!second) continue;
        auto r = relativeRect(v, *second);
        if (!r) continue;
        value = valueOf(*r, c->secondAttribute()) * c->multiplier() + c->constant();
      }
    } else if (second.get() == &v && first) {
      if (c->multiplier() == 0) continue;
      auto r = relativeRect(v, *first);
      if (!r) continue;
      attr = c->secondAttribute();
      value = (valueOf(*r, c->firstAttribute()) - c->constant()) / c->multiplier();
    } else {
      continue;
    }
    setAxis(horizontal(attr) ? h : vert, attr, value);
    any = true;
  }
  if (!any) return;
  Rect f = v.frame();
  Size intrinsic = v.translatesAutoresizingMaskIntoConstraints() ? Size{-1, -1} : v.intrinsicContentSize();
  resolve(h, f.origin.x, f.size.width, intrinsic.width);
  resolve(vert, f.origin.y, f.size.height, intrinsic.height);
  if (!(f == v.frame())) v.setFrame(f);
}

}  // namespace

void View::layoutSubtreeIfNeeded() {
  auto keep = weakSelf().lock();
  applyOwnConstraints(*this);
  layout();
  auto subs = subviews_;
  for (auto& s : subs) s->layoutSubtreeIfNeeded();
}

// ---- Constraint ----

Constraint::Constraint(std::weak_ptr<View> first, LayoutAttribute fa, std::weak_ptr<View> second,
                       bool hasSecond, LayoutAttribute sa, double constant, double multiplier)
    : first_(std::move(first)),
      second_(std::move(second)),
      firstAttr_(fa),
      secondAttr_(sa),
      hasSecond_(hasSecond),
      constant_(constant),
      multiplier_(multiplier) {}

std::shared_ptr<Constraint> Constraint::make(View& first, LayoutAttribute firstAttribute, View* second,
                                             LayoutAttribute secondAttribute, double constant,
                                             double multiplier) {
  std::weak_ptr<View> s;
  if (second) s = second->weakSelf();
  return std::make_shared<Constraint>(first.weakSelf(), firstAttribute, s, second != nullptr,
                                      second ? secondAttribute : LayoutAttribute::notAnAttribute, constant,
                                      multiplier);
}

std::shared_ptr<Constraint> Constraint::constantSize(View& first, LayoutAttribute attribute,
                                                     double constant) {
  return make(first, attribute, nullptr, LayoutAttribute::notAnAttribute, constant);
}

void Constraint::activate(const std::vector<std::shared_ptr<Constraint>>& constraints) {
  for (auto& c : constraints)
    if (c) c->setActive(true);
}

void Constraint::deactivate(const std::vector<std::shared_ptr<Constraint>>& constraints) {
  for (auto& c : constraints)
    if (c) c->setActive(false);
}

void Constraint::setConstant(double c) {
  os::assertMainThread("Constraint::setConstant");
  constant_ = c;
}

void Constraint::setActive(bool active) {
  os::assertMainThread("Constraint::setActive");
  if (active == active_) return;
  auto a = first_.lock();
  auto b = second_.lock();
  if (active) {
    if (!a || (hasSecond_ && !b)) return;
    auto self = shared_from_this();
    a->constraints_.push_back(self);
    if (b && b != a) b->constraints_.push_back(self);
    active_ = true;
    return;
  }
  active_ = false;
  for (auto* v : {a.get(), b.get()}) {
    if (!v) continue;
    auto& list = v->constraints_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == this; }),
               list.end());
  }
}

std::vector<std::shared_ptr<Constraint>> pinToEdges(View& container, View& sub) {
  std::vector<std::shared_ptr<Constraint>> cs;
  for (auto a :
       {LayoutAttribute::top, LayoutAttribute::bottom, LayoutAttribute::leading, LayoutAttribute::trailing})
    cs.push_back(Constraint::make(sub, a, &container, a, 0));
  sub.setTranslatesAutoresizingMaskIntoConstraints(false);
  sub.setFrame(container.bounds());
  Constraint::activate(cs);
  return cs;
}

}  // namespace ui
