#pragma once
// A host with the real executor and clock and no other service: for tests of threads and timers.
// Any other service aborts when asked for.
#include <string>

#include "platform/linux/executor.h"
#include "tests/support/partial_host.h"

namespace linuxtest {

class ExecutorHost : public support::PartialHost {
 public:
  explicit ExecutorHost(linuxhost::TimerThreads timerThreads = linuxhost::TimerThreads::Own,
                        double idleSeconds = linuxhost::kThreadIdleSeconds)
      : PartialHost("the executor test host"), executor_(timerThreads, idleSeconds) {}
  linuxhost::ThreadExecutor& threads() { return executor_; }

  os::Executor& executor() override { return executor_; }
  os::Clock& clock() override { return clock_; }
  std::string systemVersion() const override { return "0.0.0"; }

 private:
  // The executor goes first: its threads may still read the clock while they are joined.
  linuxhost::SteadyClock clock_;
  linuxhost::ThreadExecutor executor_;
};

}  // namespace linuxtest
