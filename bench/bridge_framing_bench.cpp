// The bridge's frame reader on a stream of the shortest messages, fed as one read and as the
// program's 64 KiB reads: the time per byte stays the same however long the stream.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "platform/linux/bridge/native_messages.h"

namespace {

void FrameReaderShortMessages(benchmark::State& state) {
  const std::string one = bridge::frame(nlohmann::json::object());
  std::string stream;
  while (stream.size() < static_cast<size_t>(state.range(0))) stream += one;
  const size_t piece = state.range(1) ? static_cast<size_t>(state.range(1)) : stream.size();
  for (auto _ : state) {
    bridge::FrameReader reader;
    size_t messages = 0;
    for (size_t at = 0; at < stream.size(); at += piece) {
      reader.feed(std::string_view(stream).substr(at, piece));
      while (reader.next()) ++messages;
    }
    benchmark::DoNotOptimize(messages);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

}  // namespace

// Stream length, piece length (0: the whole stream at once).
BENCHMARK(FrameReaderShortMessages)
    ->ArgsProduct({{64 << 10, 256 << 10, 1 << 20}, {0, 64 << 10}})
    ->Unit(benchmark::kMillisecond);
