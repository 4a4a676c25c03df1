#pragma once
// The count-down of every leaving screen: a whole number of seconds counted on a 1-second
// repeating timer of its own background thread, its label and end on the main queue.
//
// Promises:
//  - start() (main queue) shows the full duration at once through onLabel, then one tick a
//    second: the elapsed count grows by one and onLabel gets the remaining seconds; on the tick
//    where the count reaches the duration the timer stops and onEnd runs, after that tick's label.
//  - stop() (main queue) ends the count at once: the timer is invalidated and every label write
//    or end already posted by it does nothing (a generation check), so a stop on the very tick
//    that ends the count leaves the end unrun. elapsed() is kept until the next start().
//  - A start while a count runs replaces it the same way.
// The label form is timerLabelText's: "MM:SS" of the remainder modulo an hour.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/os/runloop.h"

namespace app {

std::string countDownLabelText(int64_t remainingSeconds);

class CountDown {
 public:
  using Label = std::function<void(int64_t remainingSeconds)>;
  using End = std::function<void()>;

  CountDown();
  ~CountDown();
  CountDown(const CountDown&) = delete;
  CountDown& operator=(const CountDown&) = delete;

  void start(int64_t durationSeconds, Label onLabel, End onEnd);
  void stop();
  bool isRunning() const;
  int64_t elapsed() const;
  int64_t totalDuration() const { return totalDuration_; }

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  int64_t totalDuration_ = 0;
  os::TimerRef timer_;
};

}  // namespace app
