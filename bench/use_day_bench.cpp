// Days of use on the simulated machine, run through quorvel-sim's library: the morning routine
// (two habits), sixteen 30-second breaks clicked through, the evening routine and the night
// (bench/scenarios/day_of_use.json, exactly 24 hours of steps). N days repeat its steps N times.
// "cpu/day" is the CPU time of one simulated day.
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "app/shell/program.h"
#include "tools/quorvel-sim/runner.h"

namespace {

// Takes the transcript and keeps nothing of it.
class Discard : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::string scenarioForDays(int days) {
  std::ifstream in(QUORVEL_BENCH_SCENARIOS_DIR "/day_of_use.json");
  nlohmann::json day = nlohmann::json::parse(in, nullptr, false);
  if (day.is_discarded()) return {};
  nlohmann::json steps = nlohmann::json::array();
  for (int d = 0; d < days; ++d)
    for (const auto& step : day["steps"]) steps.push_back(step);
  day["steps"] = std::move(steps);
  return day.dump();
}

void DaysOfUse(benchmark::State& state) {
  const int days = static_cast<int>(state.range(0));
  const std::string scenario = scenarioForDays(days);
  if (scenario.empty()) {
    state.SkipWithError("bench/scenarios/day_of_use.json cannot be read");
    return;
  }
  Discard sink;
  std::ostream out(&sink);
  std::ostringstream err;
  for (auto _ : state) {
    simtool::RunOptions options;
    options.stateProbe = app::screenState;
    int status = simtool::runScenarioText(scenario, out, err, std::move(options));
    if (status != simtool::kExitOk) {
      state.SkipWithError(
          ("the scenario stopped with status " + std::to_string(status) + " " + err.str()).c_str());
      break;
    }
  }
  state.counters["cpu/day"] = benchmark::Counter(
      static_cast<double>(days), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(DaysOfUse)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
