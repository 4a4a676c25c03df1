/*
 * Turns the settings' start and shut-off times into instants on a concrete calendar day, and
 * answers from them whether it is night, when the next working day begins and which stored dates
 * still hold. Text is split at colons into a Time; todayAt then makes it an instant, or nothing
 * when it is out of range. Several questions come in two forms: one takes the moment and calendar,
 * the other reads the shared times and the host's clock and calls the first. The later functions
 * keep the night's and the morning routine's dates in the user defaults.
 */
#include "app/shared/time_of_day.h"

#include <algorithm>
#include <vector>

#include "app/shared/state.h"
#include "app/shared/sync_file.h"
#include "app/shared/text_utils.h"
#include "platform/os/calendar.h"
#include "platform/os/host.h"

namespace app {

namespace {

// Anything but a plain decimal integer counts as 0.
int64_t partValue(std::string_view part) { return decimalInteger(part).value_or(0); }

// Gives one part more than there are colons, so there is at least one: "" yields a single empty
// part, "7:" yields "7" and "". The parts are views into `val` and must not outlive its text.
std::vector<std::string_view> colonParts(std::string_view val) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t colon = val.find(':', start);
    if (colon == std::string_view::npos) {
      parts.push_back(val.substr(start));
      return parts;
    }
    parts.push_back(val.substr(start, colon - start));
    start = colon + 1;
  }
}

}  // namespace

Time getTimeFromString(std::string_view val) {
  const std::vector<std::string_view> parts = colonParts(val);
  Time t;
  // Enters at the smallest unit given and falls through to the hour: "7:30" has two parts, so it
  // starts at case 2, sets minute 30, then hour 7, and leaves the second as it was initialised.
  switch (parts.size()) {
    case 3:
      t.second = partValue(parts[2]);
      [[fallthrough]];
    case 2:
      t.minute = partValue(parts[1]);
      [[fallthrough]];
    case 1:
      t.hour = partValue(parts[0]);
      break;
    default:
      break;
  }
  return t;
}

std::optional<Time> parsedTimeOfDay(std::string_view val) {
  const std::vector<std::string_view> parts = colonParts(val);
  if (parts.size() > 3) return std::nullopt;
  // Tells "::", three empty parts that name nothing, from "7:", where at least one number was
  // given. The parts are checked before getTimeFromString is called, since that would quietly turn
  // "seven" into 0.
  bool anyNumber = false;
  for (std::string_view part : parts) {
    if (part.empty()) continue;
    if (!decimalInteger(part)) return std::nullopt;
    anyNumber = true;
  }
  if (!anyNumber) return std::nullopt;
  const Time time = getTimeFromString(val);
  if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 ||
      time.second > 59)
    return std::nullopt;
  return time;
}

DayRoads dayRoads() {
  // An unreadable time counts as given. With an unreadable start and a shut-off of 18:00, night
  // and morning are off but breaks stay on; with no start at all, everything is off.
  const bool startGiven = startTime || startTimeUnreadable;
  const bool shutOffGiven = shutOffTime || shutOffTimeUnreadable;
  if (!startGiven || !shutOffGiven) return {};
  return {.night = startTime && shutOffTime, .morning = startTime.has_value(), .breaks = true};
}

std::optional<os::Date> todayAt(const Time& time, os::Date day, const os::Calendar& calendar) {
  // Checked here, before narrowing to int, so a huge value cannot wrap into a valid one.
  if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 ||
      time.second > 59) {
    return std::nullopt;
  }
  return calendar.dateBySettingTime(day, static_cast<int>(time.hour), static_cast<int>(time.minute),
                                    static_cast<int>(time.second));
}

std::optional<os::Date> todayAt(const Time& time, os::Date day) {
  return todayAt(time, day, os::Calendar::current());
}

bool isShutOffTimeGoing(os::Date now, os::Date start, os::Date shutOff) {
  if (start == shutOff) return false;
  // With the shut-off at 01:00 and the start at 08:00 the night is one stretch within the day, so
  // 03:00 is in it. The last line handles the usual order, start 08:00 and shut-off 22:00, where
  // the night wraps midnight: 23:00 and 06:00 are both in it, 08:00 exactly is not.
  if (start > shutOff) return now > shutOff && now < start;
  return now < start || now > shutOff;
}

bool isShutOffTimeGoing() {
  if (!startTime || !shutOffTime) return false;
  // One reading of the clock serves both instants and the comparison; separate readings around
  // midnight could place start and shut-off on different days.
  const os::Date now = os::Host::current().clock().now();
  const os::Calendar calendar = os::Calendar::current();
  const std::optional<os::Date> start = todayAt(*startTime, now, calendar);
  const std::optional<os::Date> shutOff = todayAt(*shutOffTime, now, calendar);
  return start && shutOff && isShutOffTimeGoing(now, *start, *shutOff);
}

bool isFocusModeOn() {
  return std::any_of(arrFocusType.begin(), arrFocusType.end(),
                     [](const focusTypeEntry& entry) { return entry.on(); });
}

std::optional<os::Date> todayStartInstant() {
  if (!startTime) return std::nullopt;
  return todayAt(*startTime, os::Host::current().clock().now());
}

std::optional<os::Date> todayShutOffInstant() {
  if (!shutOffTime) return std::nullopt;
  return todayAt(*shutOffTime, os::Host::current().clock().now());
}

std::optional<os::Date> nextStartInstantAfter(const Time& start, os::Date now, const os::Calendar& calendar) {
  std::optional<os::Date> today = todayAt(start, now, calendar);
  if (!today) return std::nullopt;
  // Strictly later: at exactly 08:00 with an 08:00 start, the answer is already tomorrow's 08:00.
  if (*today > now) return today;
  std::optional<os::Date> tomorrow = calendar.dateByAddingDays(now, 1);
  if (!tomorrow) return std::nullopt;
  std::optional<os::Date> next = todayAt(start, *tomorrow, calendar);
  // A day whose start time the clock skips twice over cannot come before now; guard anyway.
  if (next && *next > now) return next;
  return std::nullopt;
}

std::optional<os::Date> nextStartInstantAfter(os::Date now) {
  if (!startTime) return std::nullopt;
  return nextStartInstantAfter(*startTime, now, os::Calendar::current());
}

std::optional<os::Date> latestStartInstantAtOrBefore(const Time& start, os::Date now,
                                                     const os::Calendar& calendar) {
  std::optional<os::Date> today = todayAt(start, now, calendar);
  if (!today) return std::nullopt;
  // Equality counts as come, the opposite of nextStartInstantAfter, so for the same `now` the two
  // never give the same instant. With an 08:00 start, 08:00 sharp gives today's and 01:00 gives
  // yesterday's.
  if (!(*today > now)) return today;
  std::optional<os::Date> yesterday = calendar.dateByAddingDays(now, -1);
  if (!yesterday) return std::nullopt;
  std::optional<os::Date> previous = todayAt(start, *yesterday, calendar);
  if (previous && !(*previous > now)) return previous;
  return std::nullopt;
}

std::optional<os::Date> latestStartInstantAtOrBefore(os::Date now) {
  if (!startTime) return std::nullopt;
  return latestStartInstantAtOrBefore(*startTime, now, os::Calendar::current());
}

bool nightDateHolds(os::Date date, os::Date now, std::optional<os::Date> next) {
  // Both bounds are inclusive, and without `next` there is no upper one. On Monday at 23:00 with
  // an 08:00 start, a date of Tuesday 08:00 holds and one of Wednesday 08:00 does not.
  return !(now > date) && (!next || !(date > *next));
}

void storeNextStartTime(const char* key) {
  // The shut-off time takes no part in the calculation; it is required because without it there is
  // no night to hold back.
  if (!startTime || !shutOffTime) return;
  os::Host& host = os::Host::current();
  if (std::optional<os::Date> next = nextStartInstantAfter(host.clock().now()))
    host.defaults().set(key, os::Value::date(*next));
}

void followStartTime() {
  if (!startTime) return;
  os::Host& host = os::Host::current();
  const os::Date now = host.clock().now();
  const std::optional<os::Date> next = nextStartInstantAfter(now);
  for (const char* key : {kUserdefaultsFocusSummaryShowedTillDate, kUserdefaultsEveningHabitsShowedTillDate,
                          kUserdefaultsShutdownAborted}) {
    const std::optional<os::Date> until = host.defaults().date(key);
    // Dates already passed are left alone; one equal to `now` still counts as ahead, as in
    // nightDateHolds.
    if (!until || *until < now) continue;
    // One beyond the next start (stored while the clock ran ahead) holds nothing back: left so.
    const std::optional<os::Date> moved = todayAt(*startTime, *until);
    // On Monday at 23:00 with Tuesday 08:00 stored and the start moved to 07:00, both `moved` and
    // `next` are Tuesday 07:00, so it is stored. Done on Tuesday at 07:30 instead, the stored
    // 07:00 has already passed and the date stops holding. The last test avoids writing an
    // unchanged date.
    if (moved && (!next || !(*next < *moved)) && *moved != *until)
      host.defaults().set(key, os::Value::date(*moved));
  }
}

bool morningRanAheadOfNowOn(std::optional<os::Date> lastShown, os::Date now, os::Date day,
                            const os::Calendar& calendar) {
  return lastShown && *lastShown > now && calendar.compareDays(*lastShown, day) == 0;
}

bool morningRanAheadOfNowOn(os::Date day) {
  os::Host& host = os::Host::current();
  return morningRanAheadOfNowOn(host.defaults().date(kUserdefaultsLastHabitShowDate), host.clock().now(), day,
                                os::Calendar::current());
}

void markMorningRoutineShown() {
  os::Host& host = os::Host::current();
  // The same moment goes under both keys, because unfinishedMorningShowing compares their calendar
  // days; two clock readings across midnight could make a fresh mark look like another showing's.
  const os::Value shownAt = os::Value::date(host.clock().now());
  host.defaults().set(kUserdefaultsLastHabitShowDate, shownAt);
  host.defaults().set(kUserdefaultsMorningRoutineUnfinished, shownAt);
  writeMorningRoutineDate();
}

void markMorningRoutineDone() {
  os::UserDefaults& defaults = os::Host::current().defaults();
  // The last-habit date stays: the routine still counts as shown, just no longer as unfinished. A
  // repeated call writes nothing.
  if (defaults.has(kUserdefaultsMorningRoutineUnfinished))
    defaults.remove(kUserdefaultsMorningRoutineUnfinished);
}

std::optional<os::Date> unfinishedMorningShowing() {
  os::UserDefaults& defaults = os::Host::current().defaults();
  std::optional<os::Date> unfinished = defaults.date(kUserdefaultsMorningRoutineUnfinished);
  std::optional<os::Date> shown = defaults.date(kUserdefaultsLastHabitShowDate);
  // Compares days, not moments. A mark left from Monday stops counting once the last-habit date
  // has moved to Tuesday.
  if (unfinished && shown && os::Calendar::current().compareDays(*unfinished, *shown) == 0) return unfinished;
  return std::nullopt;
}

}  // namespace app
