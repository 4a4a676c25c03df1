#pragma once
// A one-shot or repeating timer whose work runs on the main queue, for one arming at a time.
//
// Promises (every call on the main queue):
//  - start(interval, repeats, work) stops the arming before it and arms anew: work runs on the
//    main queue `interval` seconds from now, and every interval after that when it repeats.
//  - Once stop(), start() or rearm() returns, no firing of an earlier arming runs its work: not
//    one already on its way to the main queue, not one whose thread had not armed its timer yet.
//    The same holds for work handed to post().
//  - rearm() starts again with the last interval, repetition and work, from now; after no start
//    it does nothing.
//  - isArmed() holds from a start until stop() or finish(), or until a one-shot's work begins.
//  - finish() ends a repeating timer as a one-shot ends after its firing: nothing fires any more,
//    and work already posted for the arming still runs.
//  - The work may stop, start or re-arm its own timer, and destroy what it captured.
//  - Destroying the timer stops it.
//  - Where it ticks: on a background thread of its own whose firings hop to the main queue
//    (onOwnThread, in the common modes), or on the main run loop itself (onMainRunLoop, in the
//    mode given), where the work runs in the firing.
// The label names the underlying timer for the simulated machine's counts.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/os/runloop.h"

namespace os {

class MainQueueTimer {
 public:
  enum class Runs { onOwnThread, onMainRunLoop };
  using Work = std::function<void()>;

  explicit MainQueueTimer(std::string label, Runs runs = Runs::onOwnThread,
                          RunLoopMode mode = RunLoopMode::Common);
  ~MainQueueTimer();
  MainQueueTimer(const MainQueueTimer&) = delete;
  MainQueueTimer& operator=(const MainQueueTimer&) = delete;

  void start(double interval, bool repeats, Work work);
  void rearm();
  void stop();
  bool isArmed() const;
  void finish();
  // Where posted work goes before its turn on the main queue: straight there, or first through
  // the global queue (behind what the main queue holds by the time that queue runs it).
  enum class Via { mainQueue, globalQueue };
  // Runs `work` on the main queue later, as part of the current arming: a stop, start or rearm
  // before it runs drops it.
  void post(Work work, Via via = Via::mainQueue);

  double interval() const { return interval_; }
  // The underlying timer of the current or last arming (empty before the first start).
  const TimerRef& timer() const { return timer_; }

 private:
  struct Shared;

  std::string label_;
  Runs runs_;
  RunLoopMode mode_;
  double interval_ = 0;
  bool repeats_ = false;
  TimerRef timer_;
  // Shared with the firings and posts on their way, which hold only a weak reference to it.
  std::shared_ptr<Shared> shared_;
};

}  // namespace os
