/*
 * Turns active constraints into view frames in one pass from the top of the tree down, without a
 * general solver. The constraints that name a view are reduced to a few optional values per axis,
 * and from these come its origin and size; its own layout() and its subviews follow. Other views
 * count only through the frames they have at that moment, so the order of the walk matters.
 * Activating a constraint enters it in the lists of the views it names, and the pass reads those
 * lists.
 */
#include <algorithm>
#include <optional>

#include "platform/os/runloop.h"
#include "platform/ui/view.h"

namespace ui {

namespace {

// What the constraints fix along one axis; an empty slot was set by none of them.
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

// y grows upwards: a rect at y 10 with height 30 has bottom 10 and top 40. Leading is the same as
// left and trailing the same as right, whatever the writing direction.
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

// Each slot holds one value, so of two constraints on the same edge the later in the list wins.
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

// An explicit size beats the distance between the edges, which beats the intrinsic size; a
// negative intrinsic size means none. The low edge beats the high one, which beats the centre.
// With high 110 and size 50 the origin is 60; with low 10 as well it is 10 and high has no effect.
// What nothing fixes keeps the value passed in.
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
  // A superview is measured by its bounds, since v's frame is expressed in them; a sibling's frame
  // is in those coordinates already.
  if (&other == v.superview()) return other.bounds();
  if (other.superview() && other.superview() == v.superview()) return other.frame();
  return std::nullopt;
}

// Changes only v. A constraint whose other view is gone, or is neither superview nor sibling, is
// skipped, and a view left with none keeps its frame even if it has an intrinsic size.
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
      // v is on the right of first = second * multiplier + constant, so the equation is solved for
      // second; a zero multiplier leaves nothing to solve. With first 210, constant 10 and
      // multiplier 2, v's value is 100.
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
  // The intrinsic size counts only for a view that has given up its autoresizing mask; -1 makes
  // resolve() keep the current size.
  Size intrinsic = v.translatesAutoresizingMaskIntoConstraints() ? Size{-1, -1} : v.intrinsicContentSize();
  resolve(h, f.origin.x, f.size.width, intrinsic.width);
  resolve(vert, f.origin.y, f.size.height, intrinsic.height);
  if (!(f == v.frame())) v.setFrame(f);
}

}  // namespace

// Parents settle before their children, which measure against the superview's bounds. The shared
// pointer and the copied list keep this view and its subviews alive if layout() changes the tree.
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

// Views are held weakly, so a constraint does not keep them alive. Whether there was a second view
// is stored apart, to tell one that has died from one never given.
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

// Only stores the value; frames follow at the next layout pass.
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
    // With a view already gone the constraint stays inactive and no error is reported.
    if (!a || (hasSecond_ && !b)) return;
    auto self = shared_from_this();
    a->constraints_.push_back(self);
    // A constraint between two attributes of one view is listed once.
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

// The frame is set at once, so sub fills the container before any layout pass; the constraints
// keep it so later. The caller can use the returned list to deactivate them.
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
