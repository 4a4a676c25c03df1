/*
 * Stores a deadline in two measures, a wall-clock date and a reading of the boot-time clock, and
 * decides which one counts. Both reached() and review() ask dueSinceBoot() first and fall back to
 * the date when it gives nothing. The object itself never changes; the user defaults hold all
 * state.
 */
#include "app/shared/real_time_deadline.h"

#include <cmath>
#include <string>

#include "platform/os/host.h"

namespace app {

namespace {

// A wall deadline that strays further than this from the boot-time clock's was moved by a change
// of the clock (a time service's slewing moves it far less) and is brought back to the real one.
constexpr double kDeadlineStraySeconds = 60;

}  // namespace

os::Date RealTimeDeadline::set() const {
  os::Host& host = os::Host::current();
  os::UserDefaults& defaults = host.defaults();
  const os::Date deadline = host.clock().now().adding(seconds_);
  if (const std::string boot = host.clock().bootId(); boot.empty()) {
    // A boot record left from an earlier set() would otherwise stand beside the new date.
    forgetBoot();
  } else {
    defaults.set(bootIdKey_, os::Value::string(boot));
    // For a 24-hour deadline set 5000 seconds after boot this stores 91400.
    defaults.set(bootTimeKey_, os::Value::real(host.clock().sinceBoot() + seconds_));
  }
  defaults.set(dateKey_, os::Value::date(deadline));
  return deadline;
}

void RealTimeDeadline::forgetBoot() const {
  os::UserDefaults& defaults = os::Host::current().defaults();
  for (const char* key : {bootIdKey_, bootTimeKey_})
    if (defaults.has(key)) defaults.remove(key);
}

void RealTimeDeadline::forget() const {
  forgetBoot();
  os::UserDefaults& defaults = os::Host::current().defaults();
  if (defaults.has(dateKey_)) defaults.remove(dateKey_);
}

bool RealTimeDeadline::pending() const { return os::Host::current().defaults().date(dateKey_).has_value(); }

std::optional<double> RealTimeDeadline::dueSinceBoot() const {
  os::Host& host = os::Host::current();
  const std::string boot = host.clock().bootId();
  std::optional<std::string> setIn = host.defaults().string(bootIdKey_);
  std::optional<double> due = host.defaults().real(bootTimeKey_);
  if (boot.empty() || !setIn || *setIn != boot || !due) return std::nullopt;
  // set() adds the hours to a reading that starts at zero and only grows. With 24 hours and a
  // clock now at 10000, only values from 86400 to 96400 can have come from it.
  if (!std::isfinite(*due) || *due < seconds_ || *due > host.clock().sinceBoot() + seconds_)
    return std::nullopt;
  return due;
}

bool RealTimeDeadline::reached() const {
  os::Host& host = os::Host::current();
  std::optional<os::Date> deadline = host.defaults().date(dateKey_);
  if (!deadline) return false;
  // Reaching the reading exactly counts as due, and the wall date is not consulted.
  if (std::optional<double> due = dueSinceBoot()) return !(host.clock().sinceBoot() < *due);
  return !(host.clock().now() < *deadline);
}

RealTimeDeadline::Reviewed RealTimeDeadline::review() const {
  os::Host& host = os::Host::current();
  os::UserDefaults& defaults = host.defaults();
  if (!defaults.has(dateKey_)) return {};
  std::optional<os::Date> deadline = defaults.date(dateKey_);
  // The odd value is reported but left in place.
  if (!deadline) return {Review::notADate};
  const os::Date now = host.clock().now();
  if (std::optional<double> due = dueSinceBoot()) {
    // A deadline that has come due has nothing left to follow.
    const double left = *due - host.clock().sinceBoot();
    if (!(left > 0)) return {};
    const os::Date real = now.adding(left);
    // If 3600 seconds are left but the date lies 7200 ahead, they differ by 3600, more than the 60
    // allowed, and the date moves to now + 3600.
    if (std::abs(real.since(*deadline)) <= kDeadlineStraySeconds) return {};
    defaults.set(dateKey_, os::Value::date(real));
    return {Review::followsRealTime, real};
  }
  const os::Date latest = now.adding(seconds_);
  // Only a date too far ahead is changed: with 24 hours, one 30 hours ahead becomes 24, while a
  // nearer or past one stays.
  if (!(latest < *deadline)) return {};
  defaults.set(dateKey_, os::Value::date(latest));
  return {Review::broughtBack, latest};
}

}  // namespace app
