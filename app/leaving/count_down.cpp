#include "app/leaving/count_down.h"

#include <utility>

#include "app/routine/timerViewcontroller.h"

namespace app {

// What the timer's thread and the main queue share. The callbacks are touched on the main queue
// only; the thread touches the atomics.
struct CountDown::Shared {
  std::atomic<uint64_t> generation{0};
  std::atomic<int64_t> elapsed{0};
  Label onLabel;
  End onEnd;
};

std::string countDownLabelText(int64_t remainingSeconds) { return timerLabelText(remainingSeconds); }

CountDown::CountDown() : shared_(std::make_shared<Shared>()) {}

CountDown::~CountDown() { stop(); }

void CountDown::start(int64_t durationSeconds, Label onLabel, End onEnd) {
  stop();
  const uint64_t generation = shared_->generation.load();
  totalDuration_ = durationSeconds;
  shared_->elapsed = 0;
  shared_->onLabel = std::move(onLabel);
  shared_->onEnd = std::move(onEnd);
  if (shared_->onLabel) shared_->onLabel(durationSeconds);
  std::weak_ptr<Shared> weak = shared_;
  const int64_t total = durationSeconds;
  timer_ = os::scheduledTimerOnNewThread(
      1.0, true,
      [weak, generation, total](os::Timer& timer) {
        auto shared = weak.lock();
        if (!shared || shared->generation.load() != generation) {
          timer.invalidate();
          return;
        }
        const int64_t count = ++shared->elapsed;
        const bool done = count >= total;
        if (done) timer.invalidate();
        os::DispatchQueue::main().async([weak, generation, remaining = total - count] {
          auto s = weak.lock();
          if (s && s->generation.load() == generation && s->onLabel) s->onLabel(remaining);
        });
        if (!done) return;
        // Handed on through the global queue, as the label's write was posted first.
        os::DispatchQueue::global().async([weak, generation] {
          os::DispatchQueue::main().async([weak, generation] {
            auto s = weak.lock();
            if (!s || s->generation.load() != generation) return;
            // Ended: a later stop() must not drop what the end itself starts.
            ++s->generation;
            End end = std::move(s->onEnd);
            s->onLabel = nullptr;
            if (end) end();
          });
        });
      },
      "countDown");
}

void CountDown::stop() {
  ++shared_->generation;
  os::stopAndForget(timer_);
  shared_->onLabel = nullptr;
  shared_->onEnd = nullptr;
}

bool CountDown::isRunning() const { return timer_ && timer_->isValid(); }

int64_t CountDown::elapsed() const { return shared_->elapsed.load(); }

}  // namespace app
