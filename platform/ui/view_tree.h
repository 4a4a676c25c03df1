#pragma once
// The toolkit's own bookkeeping of view trees: window pointers and the appearance of view
// controllers. Not for the program.
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class View;
class ViewController;
class Window;

struct ViewTree {
  // Runs `change`, after which root's subtree is in the visible window `target` (nullptr: in
  // none), and calls the appear / disappear hooks of the controllers whose state changed. A move
  // from one visible window to another disappears from the first and appears in the second.
  static void changing(View& root, Window* target, const std::function<void()>& change);
  // `w` when it is visible, else nullptr.
  static Window* visibleOrNull(Window* w);
  // Points the subtree at `window`, drops a first responder that leaves its window and tells
  // the views that they moved.
  static void moveToWindow(View& root, Window* window);
  // Takes root out of its superview (no hooks); when `dropOutside`, deactivates the constraints
  // that tie the subtree to views outside it.
  static void detachFromParent(View& root, bool dropOutside);
  // For a window going away: no hooks, controllers marked as not appeared.
  static void quietDetach(View& root);
  // Marks the subtree's controllers as not appeared, without hooks.
  static void forgetAppearance(View& root);
  static Window* visibleWindowOf(const ViewController& vc);
};

}  // namespace ui
