// The shared executor contract on the simulated machine's virtual clock.
#include "tests/support/executor_contract.h"

#include <functional>

#include "platform/sim/sim_host.h"
#include "platform/sim/virtual_executor.h"

namespace {

class VirtualDriver {
 public:
  os::Executor& executor() { return ex_; }
  double now() { return ex_.now(); }
  // In steps of a millisecond, the finest the contract's cases arm at.
  bool runUntil(const std::function<bool()>& pred) {
    double deadline = ex_.now() + support::kContractPatience;
    ex_.runUntilIdle();
    while (!pred() && ex_.now() < deadline) ex_.advance(kStep);
    return pred();
  }
  bool runNestedUntil(os::MainLoopState state, const std::function<bool()>& pred) {
    ex_.pushMainState(state);
    bool held = runUntil(pred);
    ex_.popMainState();
    return held;
  }
  void pass(double seconds) { ex_.advance(seconds); }
  bool workersEnded() {
    return runUntil([this] { return ex_.workerCount() == 0; });
  }
  std::size_t liveWorkers() { return ex_.workerCount(); }
  // Time stands still between arming calls, so equal offsets give equal due times.
  void armAt(os::RunLoop& loop, os::RunLoopMode mode, double due, os::Timer::Block block) {
    loop.add(os::Timer::make(due - ex_.now(), false, std::move(block)), mode);
  }
  uint64_t threadId() { return ex_.currentContextId(); }

 private:
  static constexpr double kStep = 0.001;
  sim::SimHost host_;
  sim::VirtualExecutor& ex_ = host_.virtualExecutor();
};

}  // namespace

namespace support {
INSTANTIATE_TYPED_TEST_SUITE_P(Virtual, ExecutorContract, VirtualDriver);
}  // namespace support
