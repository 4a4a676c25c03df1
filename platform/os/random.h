#pragma once
// A seedable random source; the same seed gives the same draws on every machine.
#include <cstdint>
#include <mutex>

namespace os {

class Random {
 public:
  explicit Random(uint64_t seed);
  // 0 <= result < n; 0 when n is 0.
  uint32_t uniform(uint32_t n);
  uint64_t next();
  void reseed(uint64_t seed);

 private:
  std::mutex mutex_;
  uint64_t s_[4];
};

}  // namespace os
