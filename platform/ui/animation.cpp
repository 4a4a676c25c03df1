/*
 * Runs the body of an animation at once and sets a one-shot main run loop timer for its
 * completion.
 */
#include "platform/ui/animation.h"

#include "platform/os/runloop.h"

namespace ui {

namespace {
void scheduleCompletion(double duration, std::function<void()> completion) {
  // Without a completion there is nothing to wait for, so no timer is made.
  if (!completion) return;
  auto t = os::Timer::make(
      duration, false, [c = std::move(completion)](os::Timer&) { c(); }, "animationCompletion");
  os::RunLoop::main().add(t, os::RunLoopMode::Common);
}
}  // namespace

void runAnimationGroup(double duration, const std::function<void()>& body, std::function<void()> completion) {
  if (body) body();
  scheduleCompletion(duration, std::move(completion));
}

void runAnimationGroup(const std::function<void(AnimationContext&)>& body, std::function<void()> completion) {
  // Starts at 0.25 seconds, which holds unless the body changes it.
  AnimationContext ctx;
  if (body) body(ctx);
  scheduleCompletion(ctx.duration, std::move(completion));
}

}  // namespace ui
