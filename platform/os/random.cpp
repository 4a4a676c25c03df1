/*
 * Seeded draws come from four 64-bit words of state, filled by splitmix64 and advanced under one
 * mutex; uniform() takes its numbers from next(). secureRandomBytes() shares none of that state
 * and asks the kernel instead.
 */
#include "platform/os/random.h"

#include <sys/random.h>

#include <cerrno>

namespace os {

namespace {

uint64_t splitmix64(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// k must lie in 1..63: at 0 the right shift would be by 64, which is undefined.
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

Random::Random(uint64_t seed) { reseed(seed); }

void Random::reseed(uint64_t seed) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Each call advances the local seed, so the words differ and cannot all be zero, a state xoshiro
  // would never leave.
  for (auto& word : s_) word = splitmix64(seed);
}

uint64_t Random::next() {
  // xoshiro256**
  std::lock_guard<std::mutex> lock(mutex_);
  const uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

uint32_t Random::uniform(uint32_t n) {
  if (n == 0) return 0;
  // Draws below 2^32 mod n are rejected, so every residue is equally likely.
  const uint32_t threshold = static_cast<uint32_t>(-n) % n;
  // For n = 6, 2^32 mod 6 is 4, so draws 0 to 3 are thrown away.
  for (;;) {
    auto r = static_cast<uint32_t>(next() >> 32);
    if (r >= threshold) return r % n;
  }
}

std::optional<std::string> secureRandomBytes(size_t count) {
  std::string out(count, '\0');
  for (size_t got = 0; got < count;) {
    // The kernel may hand over fewer bytes than asked, so each turn continues at `got`.
    const ssize_t n = ::getrandom(out.data() + got, count - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    got += static_cast<size_t>(n);
  }
  return out;
}

}  // namespace os
