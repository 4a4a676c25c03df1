/*
 * Moves subtrees between parents and windows and tells controllers when they appear or disappear.
 * `changing` runs the "will" hooks, then the edit it is given, then the "did" hooks according to
 * where each controller's view really ended up; detachFromParent and moveToWindow are the steps of
 * such an edit. The shared record is the controller's appearedIn_, the visible window it was last
 * reported in, or null.
 */
#include "platform/ui/view_tree.h"

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "platform/ui/backend.h"
#include "platform/ui/controller.h"
#include "platform/ui/internal.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

namespace ui {

namespace {

// A controller met during one change, with the "will" hooks it has already had, so that the second
// pass does not repeat them.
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
    // Skipping known controllers lets a second collect add newcomers to the same list and keep the
    // flags set in the first pass.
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
    // A move within one visible window, or between places that are not visible, runs no appearance
    // hooks.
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
  // Controllers that left the subtree meanwhile stay in `refs`, so they are reconciled too.
  collect(root, refs);
  Backend* b = detail::backendIfInstalled();
  for (auto& r : refs) {
    ViewController* vc = r.raw;
    Window* now = visibleWindowOf(*vc);
    Window* old = vc->appearedIn_;
    if (old == now) continue;
    if (old) {
      // Makes up for a hook the first pass did not foresee, so that "did" still follows "will".
      if (!r.willDisappear) vc->viewWillDisappear();
      // Recorded before the hook, so that a nested change started from it does not report the same
      // disappearance again.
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
  // Without this the old window would keep its keyboard focus on a view that has left it.
  if (old && old->firstResponder_) {
    if (auto* fr = dynamic_cast<View*>(old->firstResponder_); fr && (fr == &root || fr->isDescendantOf(root)))
      old->firstResponder_ = nullptr;
  }
  // Every window pointer is set before the first hook runs, so a hook sees the whole subtree in
  // its new window.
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
  // Constraints between two views of the subtree survive the move; one tied to a former parent or
  // sibling is deactivated.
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
  // The caller must hold an owner of `root`: this may release the parent's last one, and `root` is
  // written to afterwards.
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

// Leaves window_ as it is, unlike quietDetach; the next `changing` then treats these controllers
// as not yet shown.
void ViewTree::forgetAppearance(View& root) {
  forEachView(root, [](View& v) {
    if (ViewController* vc = v.controller_; vc && vc->view_.get() == &v) vc->appearedIn_ = nullptr;
  });
}

}  // namespace ui
