#include "app/shell/day_call.h"

namespace app {

namespace {

// The wind-down notice comes strictly between these many seconds before the shut-off instant.
constexpr double kWindDownFromSeconds = 305;
constexpr double kWindDownToSeconds = 300;

std::optional<os::Date> nextStart(const DayFacts& f) {
  return nextStartInstantAfter(*f.startTime, f.now, f.calendar);
}

NightCall nightCall(const DayFacts& f) {
  const std::optional<os::Date> next = nextStart(f);
  // The morning routine ends the night that leads into its day: a clock set back into that night,
  // or to the evening before, does not bring it back.
  if (next && morningRanAheadOfNowOn(f.lastShown, f.now, *next, f.calendar)) return NightCall::over;
  if (f.postponedTill)
    return nightDateHolds(*f.postponedTill, f.now, next) ? NightCall::none : NightCall::endPostponement;
  return f.screen == CURRENTSTATE::_SHUTOFFMAC_ ? NightCall::none : NightCall::sequence;
}

void morningCall(const DayFacts& f, os::Date todaysStart, std::optional<os::Date> shutOff, DayCall& call) {
  call.beforeTodaysStart = f.now < todaysStart;
  const bool acrossMidnight = shutOff && *shutOff < todaysStart;
  if (call.beforeTodaysStart && !acrossMidnight) {
    call.morning = MorningCall::notYet;
    call.morningShownToday = false;
    return;
  }
  const std::optional<os::Date> workingDayStart =
      latestStartInstantAtOrBefore(*f.startTime, f.now, f.calendar);
  if (!workingDayStart) return;
  const std::optional<os::Date> next = nextStart(f);
  const std::optional<os::Date> afterNext =
      next ? nextStartInstantAfter(*f.startTime, *next, f.calendar) : std::nullopt;

  const bool shownThisWorkingDay =
      f.lastShown && !(*f.lastShown < *workingDayStart) && (!afterNext || *f.lastShown < *afterNext);
  const bool leftUnfinished = f.unfinished && f.lastShown != f.lastShownHere;
  if (shownThisWorkingDay && !leftUnfinished) {
    call.morningShownToday = !call.beforeTodaysStart;
    // The night's lock up in working hours after the morning: the clock went back from a later
    // night. Before that morning (the clock set back into its own evening) what is up stays.
    if (f.screen == CURRENTSTATE::_SHUTOFFMAC_ && !(*f.lastShown > f.now)) {
      call.closeShutOffScreen = true;
      call.armBreaks = true;
    }
    if (f.starting) call.armBreaks = true;
    return;
  }

  call.beforeTodaysStart = false;
  call.morningShownToday = false;
  call.morning = MorningCall::due;
  call.workingDayStart = workingDayStart;
}

}  // namespace

DayCall dayCall(const DayFacts& f) {
  DayCall call;
  if (!f.firstRunOver) {
    call.welcome = true;
    return call;
  }
  const std::optional<os::Date> start =
      f.roads.morning && f.startTime ? todayAt(*f.startTime, f.now, f.calendar) : std::optional<os::Date>();
  if (!start) {
    // No morning routine comes to arm them.
    call.armBreaks = f.starting && f.roads.breaks;
    return call;
  }
  const std::optional<os::Date> shutOff =
      f.roads.night && f.shutOffTime ? todayAt(*f.shutOffTime, f.now, f.calendar) : std::nullopt;
  if (shutOff) {
    // Equal times shut nothing off: no wind-down either.
    call.windDown = *shutOff != *start && f.now > shutOff->adding(-kWindDownFromSeconds) &&
                    f.now < shutOff->adding(-kWindDownToSeconds);
    if (isShutOffTimeGoing(f.now, *start, *shutOff)) {
      call.night = nightCall(f);
      return call;
    }
  }
  if (f.enabled) morningCall(f, *start, shutOff, call);
  return call;
}

MorningStart morningStart(const DayFacts& f, const DayCall& call) {
  MorningStart how;
  how.heldBy = f.hold ? f.hold() : nullptr;
  if (how.heldBy || !call.workingDayStart) return how;
  std::optional<os::Date> elsewhere = f.syncMorning ? f.syncMorning() : std::nullopt;
  // The sync file's time of this computer's own showing, never finished, proves nothing: only one
  // written after it (another computer's) does. One on a later day than today is another clock's.
  if (elsewhere && f.unfinished && !(*elsewhere > *f.unfinished)) elsewhere.reset();
  const bool doneElsewhere = elsewhere && f.calendar.compareDays(*elsewhere, *call.workingDayStart) >= 0 &&
                             f.calendar.compareDays(*elsewhere, f.now) <= 0;
  how.showList = !doneElsewhere && f.morningHabits;
  return how;
}

}  // namespace app
