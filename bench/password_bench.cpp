// The password's cost. PasswordCheck: one check of a typed password against a stored record, the
// cost of every OK press on the password gate at the iteration count the program stores with.
// Pbkdf2 derives the stored key length over 600,000 rounds; Sha256Floor runs the 1,200,000 bare
// SHA-256 compressions those rounds cannot do without (two a round: HMAC's inner and outer hash,
// their keyed states kept), one 64-byte block each through Nettle's lowest public call, so the
// two are read side by side: Pbkdf2 / Sha256Floor is what the derivation costs above its floor.
#include <benchmark/benchmark.h>
#include <nettle/sha2.h>

#include <cstdint>
#include <string>

#include "app/shared/password_store.h"

namespace {

constexpr uint32_t kRounds = 600000;

void PasswordCheck(benchmark::State& state) {
  const std::string record = *app::passwordRecord("correct horse battery staple");
  for (auto _ : state)
    benchmark::DoNotOptimize(app::checkPasswordAgainst(record, "correct horse battery staple"));
  state.counters["iterations"] = app::kPasswordIterations;
}

void Pbkdf2(benchmark::State& state) {
  const std::string salt(app::kPasswordSaltBytes, 's');
  for (auto _ : state)
    benchmark::DoNotOptimize(app::pbkdf2Sha256("correct horse battery staple", salt, kRounds, 32));
  state.counters["rounds"] = kRounds;
}

void Sha256Floor(benchmark::State& state) {
  uint8_t block[SHA256_BLOCK_SIZE] = {};
  uint8_t digest[SHA256_DIGEST_SIZE];
  for (auto _ : state) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    // A whole block each time: Nettle compresses it at once, nothing is buffered.
    for (uint32_t i = 0; i < 2 * kRounds; ++i) sha256_update(&ctx, sizeof block, block);
    sha256_digest(&ctx, sizeof digest, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.counters["compressions"] = 2 * kRounds;
}

}  // namespace

BENCHMARK(PasswordCheck)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(Pbkdf2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(Sha256Floor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
