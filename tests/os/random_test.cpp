#include "platform/os/random.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace os {
namespace {

std::vector<uint64_t> draws(Random& r, int n) {
  std::vector<uint64_t> out;
  for (int k = 0; k < n; ++k) out.push_back(r.next());
  return out;
}

TEST(Random, TheSameSeedGivesTheSameDrawsEverywhere) {
  // Pinned values: xoshiro256** seeded through splitmix64, so every machine draws these.
  Random zero(0);
  EXPECT_EQ(draws(zero, 3),
            (std::vector<uint64_t>{0x99ec5f36cb75f2b4ull, 0xbf6e1f784956452aull, 0x1a5f849d4933e6e0ull}));
  Random a(42), b(42), c(43);
  auto first = draws(a, 100);
  EXPECT_EQ(first, draws(b, 100));
  EXPECT_NE(first, draws(c, 100));
  a.reseed(42);
  EXPECT_EQ(draws(a, 100), first);
}

TEST(Random, UniformStaysInRange) {
  Random r(5);
  EXPECT_EQ(r.uniform(0), 0u);
  for (int k = 0; k < 100; ++k) EXPECT_EQ(r.uniform(1), 0u);
  for (uint32_t n : {2u, 6u, 1000u, 0x80000001u, 0xFFFFFFFFu}) {
    for (int k = 0; k < 1000; ++k) ASSERT_LT(r.uniform(n), n) << n;
  }
}

TEST(Random, UniformReachesEveryValue) {
  // Fixed seed, so the counts are fixed too; the bound only guards against a gross bias.
  Random r(9);
  std::array<int, 6> counts{};
  for (int k = 0; k < 6000; ++k) ++counts[r.uniform(6)];
  for (int c : counts) EXPECT_GT(c, 850);
}

TEST(SecureRandom, GivesTheBytesAskedForAndNeverTheSameSaltTwice) {
  for (size_t count : {size_t{0}, size_t{16}, size_t{300}})
    EXPECT_EQ(secureRandomBytes(count)->size(), count);
  EXPECT_NE(secureRandomBytes(16), secureRandomBytes(16));
}

}  // namespace
}  // namespace os
