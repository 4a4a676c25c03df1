#pragma once
// A deadline the person was promised in hours of real time (the password's 24-hour reset, the
// emergency's 4-hour deactivation). Its wall date stands under one key, and beside it, under two
// more, the boot it was set in and the boot-time clock's reading at which it comes due
// (os::Clock::sinceBoot, which counts time asleep and no setting of the wall clock moves).
//
// Promises:
//  - In the boot that set it (relaunches of the program included) it comes due once its hours of
//    real time have passed, whichever way the wall clock was set meanwhile; after a reboot, where
//    the machine cannot tell its boots, or where the boot record is no reading a set() could have
//    written (not finite, less than its hours, more than one made now would write), once the wall
//    clock reaches the date.
//  - review() keeps the wall date in step for the wall clock to decide after a reboot: in the
//    boot that set it, a date straying more than a minute from the real deadline is brought to
//    it; where the wall clock decides, a date further ahead than its hours is brought back to now
//    plus its hours (a clock set back after a reboot never stretches the promise).
// Main queue.
#include <optional>

#include "platform/os/date.h"

namespace app {

class RealTimeDeadline {
 public:
  constexpr RealTimeDeadline(const char* dateKey, const char* bootIdKey, const char* bootTimeKey,
                             double seconds)
      : dateKey_(dateKey), bootIdKey_(bootIdKey), bootTimeKey_(bootTimeKey), seconds_(seconds) {}

  // Now plus its hours, under the three keys, in memory (the caller stores); returns the date.
  os::Date set() const;
  // Its boot record only, for a caller that puts an earlier one back.
  void forgetBoot() const;
  // All three keys.
  void forget() const;
  // A date stands under the date key (anything else is no deadline).
  bool pending() const;
  // Pending, and come due.
  bool reached() const;

  enum class Review { unchanged, notADate, followsRealTime, broughtBack };
  struct Reviewed {
    Review what = Review::unchanged;
    os::Date date{};  // the date now stored, where it changed
  };
  Reviewed review() const;

 private:
  // In the boot that set it: the boot-time clock's reading at which it comes due.
  std::optional<double> dueSinceBoot() const;

  const char* dateKey_;
  const char* bootIdKey_;
  const char* bootTimeKey_;
  double seconds_;
};

}  // namespace app
