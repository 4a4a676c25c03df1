// The shared executor contract on real threads and the steady clock.
#include "tests/support/executor_contract.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "platform/linux/executor.h"
#include "tests/linux/executor_host.h"

namespace {

// Gives the shared contract tests their executor, clock and waiting. Its host is installed
// globally for as long as the driver lives.
class ThreadDriver {
 public:
  ThreadDriver() : host_(std::make_unique<linuxtest::ExecutorHost>()) { os::Host::install(host_.get()); }
  ~ThreadDriver() {
    // The host ends while still installed, because its threads may ask for the clock until they
    // are joined. Only then is the global pointer cleared.
    host_.reset();
    os::Host::install(nullptr);
  }
  ThreadDriver(const ThreadDriver&) = delete;
  ThreadDriver& operator=(const ThreadDriver&) = delete;

  os::Executor& executor() { return host_->threads(); }
  double now() { return linuxhost::monotonicSeconds(); }
  bool runUntil(const std::function<bool()>& pred) {
    return runNestedUntil(os::MainLoopState::Default, pred);
  }
  // Runs the main loop in the given state until pred holds or the patience runs out. Pred is asked
  // once more at the end, so a timeout gives false unless it has come true by then.
  bool runNestedUntil(os::MainLoopState state, const std::function<bool()>& pred) {
    double deadline = now() + support::kContractPatience;
    // The loop asks done() after each firing: this looks every millisecond, as a poll would.
    auto poll = os::Timer::make(0.001, true, [](os::Timer&) {});
    os::RunLoop::main().add(poll, os::RunLoopMode::Common);
    host_->threads().runNested(state, [&] { return pred() || now() > deadline; });
    // The timer repeats, so left valid it would keep firing in later runs of the main loop.
    poll->invalidate();
    return pred();
  }
  void pass(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }
  bool workersEnded() { return host_->threads().waitForWorkers(support::kContractPatience); }
  std::size_t liveWorkers() { return host_->threads().liveWorkers(); }
  void armAt(os::RunLoop& loop, os::RunLoopMode mode, double due, os::Timer::Block block) {
    // The cast is unchecked: the loop must be a ThreadRunLoop. The due time is passed on its own,
    // so the timer's interval stays 0.
    static_cast<linuxhost::ThreadRunLoop&>(loop).addAt(os::Timer::make(0, false, std::move(block)), mode,
                                                       due);
  }
  uint64_t threadId() { return std::hash<std::thread::id>{}(std::this_thread::get_id()); }

 private:
  std::unique_ptr<linuxtest::ExecutorHost> host_;
};

}  // namespace

namespace support {
INSTANTIATE_TYPED_TEST_SUITE_P(Threads, ExecutorContract, ThreadDriver);
}  // namespace support
