// Days of use on the simulated machine, run through quorvel-sim's library: the morning routine
// (two habits), sixteen 30-second breaks clicked through, the evening routine and the night
// (bench/scenarios/day_of_use.json, exactly 24 hours of steps). N days repeat its steps N times.
// "cpu/day" is the CPU time of one simulated day. DaysOfUseWithStatistics/N is one such day over a
// statistics file that already holds N rows of earlier days (written before the program starts,
// outside the measured time).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "app/shared/statistics.h"
#include "app/shell/program.h"
#include "platform/os/files.h"
#include "platform/sim/sim_host.h"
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

// Runs `days` days of the scenario per iteration; `beforeLaunch` prepares each fresh machine (its
// time paused). False, with the benchmark skipped, when the scenario cannot run.
bool runDays(benchmark::State& state, int days, const std::function<bool(sim::SimHost&)>& beforeLaunch = {}) {
  const std::string scenario = scenarioForDays(days);
  if (scenario.empty()) {
    state.SkipWithError("bench/scenarios/day_of_use.json cannot be read");
    return false;
  }
  Discard sink;
  std::ostream out(&sink);
  std::ostringstream err;
  for (auto _ : state) {
    simtool::RunOptions options;
    options.stateProbe = app::screenState;
    bool prepared = true;
    if (beforeLaunch) {
      options.beforeLaunch = [&](sim::SimHost& host) {
        state.PauseTiming();
        prepared = beforeLaunch(host);
        state.ResumeTiming();
      };
    }
    int status = simtool::runScenarioText(scenario, out, err, std::move(options));
    if (!prepared || status != simtool::kExitOk) {
      state.SkipWithError(
          ("the scenario stopped with status " + std::to_string(status) + " " + err.str()).c_str());
      return false;
    }
  }
  return true;
}

void DaysOfUse(benchmark::State& state) {
  const int days = static_cast<int>(state.range(0));
  if (!runDays(state, days)) return;
  state.counters["cpu/day"] = benchmark::Counter(
      static_cast<double>(days), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(DaysOfUse)->Arg(1)->Arg(7)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

namespace {

// A day's rows as the program writes them, stamped on `date` ("yyyy-MM-dd"): the morning routine,
// sixteen breaks, three focus blocks (one answer quoted), the evening routine and an abort.
std::string earlierDay(const char* date) {
  std::string rows;
  char line[256];
  auto add = [&](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    rows += line;
  };
  add("morning routine,%s 07:31:00,Stretch,60,,,%s 07:30:00,,,,\n", date, date);
  add("morning routine,%s 07:31:30,Water,30,,,%s 07:31:00,,,,\n", date, date);
  for (int b = 0; b < 16; ++b)
    add("break,%s %02d:%02d:30,Walk,30,,,%s %02d:%02d:00,,,,\n", date, 8 + b / 2, b % 2 * 30, date, 8 + b / 2,
        b % 2 * 30);
  add("focus block,%s 10:25:00,Deep work,1500,,,%s 10:00:00,Wrote the report,Slack twice,,\n", date, date);
  add("focus block,%s 14:25:00,Deep work,1500,,,%s 14:00:00,\"Review, then mail\",none,,\n", date, date);
  add("focus block,%s 16:50:00,Reading,1500,,,%s 16:25:00,Two chapters,,,\n", date, date);
  add("evening routine,%s 21:00:40,Tidy desk,40,,,%s 21:00:00,,,,\n", date, date);
  add("break abort,%s 15:10:00,break,,,,,,,Something else,tired\n", date);
  return rows;
}

// `rows` rows of the days before 2024-01-02, the oldest first, written a piece at a time.
bool writeEarlierDays(const std::string& path, int64_t rows) {
  os::FileSystem files;
  if (!files.writeFile(path, std::string(app::kStatisticsCsvHeader) + "\n")) return false;
  const int64_t perDay = 25;
  const int64_t days = (rows + perDay - 1) / perDay;
  const std::chrono::sys_days last = std::chrono::sys_days(std::chrono::year{2024} / 1 / 1);
  std::string piece;
  int64_t written = 0;
  for (int64_t d = days - 1; d >= 0 && written < rows; --d) {
    const std::chrono::year_month_day day(last - std::chrono::days(d));
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    const std::string all = earlierDay(date);
    for (size_t at = 0; at < all.size() && written < rows; ++written) {
      const size_t end = all.find('\n', at) + 1;
      piece.append(all, at, end - at);
      at = end;
    }
    if (piece.size() > (1 << 20)) {
      if (!files.appendToExistingFile(path, piece)) return false;
      piece.clear();
    }
  }
  return piece.empty() || files.appendToExistingFile(path, piece);
}

void DaysOfUseWithStatistics(benchmark::State& state) {
  const int64_t rows = state.range(0);
  // The machine's folder goes with it at the end of each day: the file's pages are freed only when
  // this descriptor closes, in the next day's preparation, outside the measured time.
  int held = -1;
  runDays(state, 1, [rows, &held](sim::SimHost& host) {
    if (held >= 0) ::close(held);
    const std::string folder = host.folders().applicationSupport + "/" + host.bundle().identifier;
    const std::string path = folder + "/qvrlStats.csv";
    if (!os::FileSystem().createDirectory(folder) || !writeEarlierDays(path, rows)) return false;
    // On disk before the day begins, as a file of earlier days is: the day's first flush of its
    // own small files does not write it out.
    held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return held >= 0 && ::fsync(held) == 0;
  });
  if (held >= 0) ::close(held);
  state.counters["rows"] = static_cast<double>(rows);
}

}  // namespace

BENCHMARK(DaysOfUseWithStatistics)
    ->Arg(0)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
