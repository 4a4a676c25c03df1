#pragma once
// A seedable random source; the same seed gives the same draws on every machine. And bytes from
// the system's cryptographically secure source, for salts.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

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

// `count` bytes from the kernel's secure source (getrandom(2)), which waits only until it has
// been seeded once after boot; nullopt when it fails.
std::optional<std::string> secureRandomBytes(size_t count);

}  // namespace os
