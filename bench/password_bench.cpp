// One check of a typed password against a stored record: the cost of every OK press on the
// password gate, at the iteration count the program stores with (it must stay under 0.5 s).
#include <benchmark/benchmark.h>

#include <string>

#include "app/shared/password_store.h"

namespace {

void PasswordCheck(benchmark::State& state) {
  const std::string record = *app::passwordRecord("correct horse battery staple");
  for (auto _ : state)
    benchmark::DoNotOptimize(app::checkPasswordAgainst(record, "correct horse battery staple"));
  state.counters["iterations"] = app::kPasswordIterations;
}

}  // namespace

BENCHMARK(PasswordCheck)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
