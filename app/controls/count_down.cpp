#include "app/controls/count_down.h"

#include <utility>

namespace app {

void CountDown::start(int64_t durationSeconds, Label onLabel, End onEnd) {
  stop();
  totalDuration_ = durationSeconds;
  elapsed_ = 0;
  onLabel_ = std::move(onLabel);
  onEnd_ = std::move(onEnd);
  if (onLabel_) onLabel_(durationSeconds);
  tick_.start(1.0, true, [this] { tick(); });
}

void CountDown::tick() {
  const int64_t counted = ++elapsed_;
  // A copy: the label may start or stop the count.
  if (Label label = onLabel_) label(totalDuration_ - counted);
  if (counted < totalDuration_ || !tick_.isArmed()) return;
  tick_.finish();
  // Its own turn, after the label's: a stop in between (a cancel on that very tick) drops it.
  tick_.post(
      [this] {
        // Ended: what the end itself starts is a count of its own.
        End end = std::move(onEnd_);
        onEnd_ = nullptr;
        onLabel_ = nullptr;
        if (end) end();
      },
      os::MainQueueTimer::Via::globalQueue);
}

void CountDown::stop() {
  tick_.stop();
  onLabel_ = nullptr;
  onEnd_ = nullptr;
}

}  // namespace app
