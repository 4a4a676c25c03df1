#pragma once
// Times of day from the settings document and the working-day tests.
//
// getTimeFromString never fails: a part that is not a plain base-10 integer counts as 0, and any
// count of parts other than one to three gives 00:00:00. isShutOffTimeGoing is true while now lies
// in the night between today's shut-off and start instants (both strict); without both times,
// with equal instants, or with a time outside 00:00:00...23:59:59 (it has no instant), it is false:
// a lock-out by mistake is worse than a missed night. Today's instants follow os::Calendar's rule for skipped
// and repeated wall times and are formed afresh at every call.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/shared/records.h"
#include "platform/os/calendar.h"
#include "platform/os/date.h"

namespace app {

Time getTimeFromString(std::string_view val);
// The same for a working time of the settings, where a text that would read as 00:00 by mistake
// ("seven", "::::") must give no time: one to three parts, each a plain integer or empty (an empty
// part is 0, so "7:" is 07:00 and ":30" 00:30), not all of them empty, naming a time of day
// (00:00:00 to 23:59:59). Anything else ("7: 30", "24:00") is nullopt.
std::optional<Time> parsedTimeOfDay(std::string_view val);

// The instant of `day`'s calendar day at `time` in the user's calendar and zone; nullopt when the
// time lies outside the valid ranges.
std::optional<os::Date> todayAt(const Time& time, os::Date day);
// The same in a calendar the caller already holds.
std::optional<os::Date> todayAt(const Time& time, os::Date day, const os::Calendar& calendar);

// Which of the working day's roads its times allow: the night needs both times, the morning
// routine its start time, the breaks neither. A time that is given but cannot be read takes away
// only the roads that need it; a document without one of the times schedules nothing.
struct DayRoads {
  bool night = false;
  bool morning = false;
  bool breaks = false;
};
DayRoads dayRoads();

bool isShutOffTimeGoing();
// The same for today's instants that the caller has just formed at `now`.
bool isShutOffTimeGoing(os::Date now, os::Date start, os::Date shutOff);

// True at the first focus type whose "isOn" is the Boolean true.
bool isFocusModeOn();

// Today's start (or shut-off) instant: today at startTime (shutOffTime); nullopt without one or
// when it names no time of day.
std::optional<os::Date> todayStartInstant();
std::optional<os::Date> todayShutOffInstant();
// The first start instant strictly after `now`: today's while it lies ahead, else tomorrow's.
// nullopt without a start time (or one that names no time of day).
std::optional<os::Date> nextStartInstantAfter(os::Date now);
std::optional<os::Date> nextStartInstantAfter(const Time& start, os::Date now, const os::Calendar& calendar);
// The latest start instant at or before `now`: today's once it has come, else yesterday's, so a
// night past midnight still belongs to the day that is ending. nullopt without a start time.
std::optional<os::Date> latestStartInstantAtOrBefore(os::Date now);
std::optional<os::Date> latestStartInstantAtOrBefore(const Time& start, os::Date now,
                                                     const os::Calendar& calendar);
// Whether a stored "until" date of the night (a screen's shown-till date, a postponement) still
// holds at `now`: it has not strictly passed, and lies no later than `next`, the next start
// instant; one beyond it was stored under a clock that ran ahead and holds nothing back.
bool nightDateHolds(os::Date date, os::Date now, std::optional<os::Date> next);
// The next start instant, stored under `key` when both times are set (nothing stored otherwise).
void storeNextStartTime(const char* key);
// The night's stored "until" dates (the summary's, the evening routine's, an emergency's) that are
// still ahead follow the start time as read now: each becomes that time on its own calendar day,
// so a moved start time neither brings a screen of the night back before it nor keeps the next
// night's away. A date stored at the same times stays as it is, and so does one that would lie
// beyond the next start instant (it holds nothing back).
void followStartTime();
// Whether this computer's own record of its morning routine lies ahead of now on `day`'s calendar
// day: that day's routine ran here before the clock was set back. The sync file cannot say so: a
// time in it is another computer's clock, which may read later than this one.
bool morningRanAheadOfNowOn(os::Date day);
// The same for a last-habit date, a moment and a calendar the caller holds.
bool morningRanAheadOfNowOn(std::optional<os::Date> lastShown, os::Date now, os::Date day,
                            const os::Calendar& calendar);

// The morning routine is done when it is finished (its unlock) or left by a guarded way out (an
// abort with a reason, the emergency, the shortened routine), not when its list is shown:
//  - markMorningRoutineShown() stores the last-habit date and the unfinished mark beside it, and
//    records the morning in the sync file;
//  - markMorningRoutineDone() removes the mark;
//  - unfinishedMorningShowing() is the mark's moment while it belongs to the showing that the
//    last-habit date records (nullopt otherwise), so an end of the program before the routine was
//    done (a reboot, a log-out, a crash, a relaunch) does not count as done.
void markMorningRoutineShown();
void markMorningRoutineDone();
std::optional<os::Date> unfinishedMorningShowing();

}  // namespace app
