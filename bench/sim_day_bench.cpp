// A simulated day: 24 hours of virtual time with a 5-second timer on a worker thread and a
// 1-second timer on the main run loop, each handing a small item to the main queue.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "platform/os/runloop.h"
#include "platform/sim/sim_host.h"

namespace {

void SimulatedDayWithTwoRepeatingTimers(benchmark::State& state) {
  constexpr double kDay = 24 * 3600;
  std::size_t items = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::size_t handed = 0;
    {
      sim::SimHost host;
      os::TimerRef worker, main;
      host.virtualExecutor().runInMain([&] {
        worker = os::scheduledTimerOnNewThread(
            5, true, [&](os::Timer&) { os::DispatchQueue::main().async([&] { ++handed; }); });
        main = os::Timer::scheduled(1, true,
                                    [&](os::Timer&) { os::DispatchQueue::main().async([&] { ++handed; }); });
      });
      state.ResumeTiming();
      host.advance(kDay);
      state.PauseTiming();
      worker->invalidate();
      main->invalidate();
    }
    if (handed != static_cast<std::size_t>(kDay / 5 + kDay)) state.SkipWithError("a timer missed a firing");
    items += handed;
    state.ResumeTiming();
  }
  state.counters["items/s"] = benchmark::Counter(static_cast<double>(items), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(SimulatedDayWithTwoRepeatingTimers)->Unit(benchmark::kMillisecond);
