#include "platform/os/main_queue_timer.h"

#include <utility>

namespace os {

// Touched on the main queue only; the timer's own thread holds a weak reference and posts.
struct MainQueueTimer::Shared {
  uint64_t arming = 0;
  bool armed = false;
  bool repeats = false;
  std::shared_ptr<const Work> work;

  // A firing of `arming` (posted empty) or work posted for it, unless a stop or another arming
  // came first. Both are held while the work runs, so it may replace or destroy its own timer.
  static void run(const std::weak_ptr<Shared>& weak, uint64_t arming, std::shared_ptr<const Work> posted) {
    std::shared_ptr<Shared> shared = weak.lock();
    if (!shared || shared->arming != arming) return;
    const bool firing = !posted;
    if (firing && !shared->repeats) shared->armed = false;
    std::shared_ptr<const Work> work = firing ? shared->work : std::move(posted);
    if (work && *work) (*work)();
  }
};

MainQueueTimer::MainQueueTimer(std::string label, Runs runs, RunLoopMode mode)
    : label_(std::move(label)), runs_(runs), mode_(mode), shared_(std::make_shared<Shared>()) {}

MainQueueTimer::~MainQueueTimer() { stop(); }

void MainQueueTimer::stop() {
  ++shared_->arming;
  shared_->armed = false;
  stopAndForget(timer_);
}

void MainQueueTimer::start(double interval, bool repeats, Work work) {
  stop();
  interval_ = interval;
  repeats_ = repeats;
  shared_->armed = true;
  shared_->repeats = repeats;
  shared_->work = std::make_shared<const Work>(std::move(work));
  const uint64_t arming = shared_->arming;
  std::weak_ptr<Shared> weak = shared_;
  if (runs_ == Runs::onMainRunLoop) {
    timer_ = Timer::make(
        interval, repeats, [weak, arming](Timer&) { Shared::run(weak, arming, nullptr); }, label_);
    RunLoop::main().add(timer_, mode_);
    return;
  }
  timer_ = scheduledTimerOnNewThread(
      interval, repeats,
      [weak, arming](Timer&) {
        DispatchQueue::main().async([weak, arming] { Shared::run(weak, arming, nullptr); });
      },
      label_);
}

void MainQueueTimer::rearm() {
  std::shared_ptr<const Work> work = shared_->work;
  if (!work) return;
  start(interval_, repeats_, *work);
}

void MainQueueTimer::finish() {
  shared_->armed = false;
  if (timer_) timer_->invalidate();
}

bool MainQueueTimer::isArmed() const { return shared_->armed; }

void MainQueueTimer::post(Work work, Via via) {
  std::weak_ptr<Shared> weak = shared_;
  auto run = [weak, arming = shared_->arming, work = std::make_shared<const Work>(std::move(work))] {
    Shared::run(weak, arming, work);
  };
  if (via == Via::mainQueue) {
    DispatchQueue::main().async(std::move(run));
    return;
  }
  DispatchQueue::global().async([run = std::move(run)] { DispatchQueue::main().async(run); });
}

}  // namespace os
