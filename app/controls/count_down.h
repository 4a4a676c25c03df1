#pragma once
// The count-down of the leaving screens, the focus sheets and the reflection list: a whole number
// of seconds counted on a 1-second repeating timer of its own background thread, its label and
// end on the main queue.
//
// Promises (main queue):
//  - start() shows the full duration at once through onLabel, then one tick a second: the elapsed
//    count grows by one and onLabel gets the remaining seconds; on the tick where the count
//    reaches the duration the timer stops, and onEnd runs in a main-queue turn of its own after
//    that tick's label.
//  - stop() ends the count at once: no tick of it runs any more, also one already on its way to
//    the main queue, so a stop between the last label and the end leaves the end unrun. elapsed() is kept
//    until the next start().
//  - A start while a count runs replaces it the same way.
// The label is the caller's to write: durationText(remaining, DurationForm::countDown) gives
// "MM:SS" (formatting.h).
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/os/main_queue_timer.h"

namespace app {

class CountDown {
 public:
  using Label = std::function<void(int64_t remainingSeconds)>;
  using End = std::function<void()>;

  // `label` names its timer for the simulated machine's counts.
  explicit CountDown(std::string label = "countDown") : tick_(std::move(label)) {}
  CountDown(const CountDown&) = delete;
  CountDown& operator=(const CountDown&) = delete;

  void start(int64_t durationSeconds, Label onLabel, End onEnd);
  void stop();
  bool isRunning() const { return tick_.isArmed(); }
  int64_t elapsed() const { return elapsed_; }
  int64_t totalDuration() const { return totalDuration_; }

 private:
  void tick();

  int64_t elapsed_ = 0;
  int64_t totalDuration_ = 0;
  Label onLabel_;
  End onEnd_;
  // Last, so it stops before the callbacks go.
  os::MainQueueTimer tick_;
};

}  // namespace app
