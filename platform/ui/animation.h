#pragma once
// Animation: the model takes its final values at once; only the completion waits. The
// completion runs on the main run loop, in the common modes (so also inside a modal alert),
// `duration` seconds after the call.
#include <functional>

namespace ui {

struct AnimationContext {
  double duration = 0.25;
  bool allowsImplicitAnimation = false;
};

void runAnimationGroup(double duration, const std::function<void()>& body,
                       std::function<void()> completion = {});
// The body may set the context's fields; its duration decides when the completion runs.
void runAnimationGroup(const std::function<void(AnimationContext&)>& body,
                       std::function<void()> completion = {});

}  // namespace ui
