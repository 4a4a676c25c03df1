#pragma once
// A spinning progress indicator. Hidden while it does not spin (displayedWhenStopped off, as
// here it always is), so a renderer that draws it as a plain view shows it only while it spins.
// Main queue.
#include <memory>

#include "platform/ui/view.h"

namespace ui {

class ProgressIndicator : public View {
 public:
  explicit ProgressIndicator(Rect frame = {}) : View(frame) { setHidden(true); }
  static std::shared_ptr<ProgressIndicator> make(Rect frame = {}) {
    return std::make_shared<ProgressIndicator>(frame);
  }

  bool isAnimating() const { return animating_; }
  void startAnimation() {
    animating_ = true;
    setHidden(false);
  }
  void stopAnimation() {
    animating_ = false;
    setHidden(true);
  }

 private:
  bool animating_ = false;
};

}  // namespace ui
