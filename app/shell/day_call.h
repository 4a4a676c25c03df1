#pragma once
// What the day calls for now, decided once from the facts for the start-up and the scheduler tick
// alike: the first-run welcome, the wind-down notice, the night, the morning routine and the
// breaks. The application object gathers the facts and carries the answer out.
//
// Promises (functions of their facts; the holds and the sync file's date, the two questions the
// facts ask when asked, are asked only by morningStart):
//  - A first run calls for the welcome alone.
//  - The night is the span between today's shut-off and start instants on the clock's own day;
//    it is decided whether or not the program is enabled, the day's morning only while it is.
//  - Today's morning is the working day's, which began at the last start instant: in the hours
//    after midnight of a working day across midnight it is the one of the day before. A day
//    without a night has its morning at today's start instant and nothing before it.
//  - That morning counts as had when the last-habit date lies from its start instant up to the
//    start instant after the next one (a clock set back by up to a working day keeps it; a date
//    beyond that was stored under a clock that ran ahead), unless it is a showing that an earlier
//    instance left unfinished.
//  - A sync-file date counts as the morning done on another computer only from the working day's
//    calendar day to today's, and only when written after this computer's own unfinished showing.
//  - A morning that is due, as it starts, is held back by the first closed hold, needs no list
//    (done elsewhere, no morning habits), or is shown.
//  - The shut-off screen, up in working hours after a morning that lies behind the clock, is
//    closed and the breaks are armed: the clock went back from a later night.
//  - The start-up arms the breaks once the working day's morning is had, and on a day without a
//    morning routine; not before the start instant of a day without a night.
#include <functional>
#include <optional>

#include "app/shared/gates.h"
#include "app/shared/records.h"
#include "app/shared/state.h"
#include "app/shared/time_of_day.h"
#include "platform/os/calendar.h"
#include "platform/os/date.h"

namespace app {

struct DayFacts {
  os::Date now;
  os::Calendar calendar = os::Calendar::current();
  DayRoads roads;
  std::optional<Time> startTime;
  std::optional<Time> shutOffTime;
  bool firstRunOver = true;
  bool enabled = true;
  // The start-up asks: nothing is on screen and no break timer is armed yet.
  bool starting = false;
  CURRENTSTATE screen = CURRENTSTATE::_NOTHING_;
  std::optional<os::Date> lastShown;
  // The unfinished mark of the showing the last-habit date records.
  std::optional<os::Date> unfinished;
  // The last-habit date this instance stored, if it stored one.
  std::optional<os::Date> lastShownHere;
  std::optional<os::Date> postponedTill;
  bool morningHabits = true;
  std::function<const Gate*()> hold;
  std::function<std::optional<os::Date>()> syncMorning;
};

enum class NightCall {
  none,
  // The shut-off sequence (summary, evening routine, shut-off screen).
  sequence,
  // A postponement that has passed is removed; the next tick starts the sequence.
  endPostponement,
  // The morning of the day this night leads into has run: the clock went back, the night is over.
  over,
};

enum class MorningCall {
  none,
  // A day without a night before its start instant.
  notYet,
  due,
};

struct DayCall {
  bool welcome = false;
  bool windDown = false;
  NightCall night = NightCall::none;
  MorningCall morning = MorningCall::none;
  // The start instant of the working day whose morning is due.
  std::optional<os::Date> workingDayStart;
  // Before today's start instant with nothing of the morning to do now.
  bool beforeTodaysStart = false;
  bool closeShutOffScreen = false;
  bool armBreaks = false;
  // Whether today's calendar day has had its morning, where the day is decided.
  std::optional<bool> morningShownToday;
};

DayCall dayCall(const DayFacts& facts);

struct MorningStart {
  // The morning is held back by it.
  const Gate* heldBy = nullptr;
  // Else without a list when false.
  bool showList = false;
};

// How the due morning of `call` starts, asked as it starts.
MorningStart morningStart(const DayFacts& facts, const DayCall& call);

}  // namespace app
