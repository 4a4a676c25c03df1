/*
 * Holds the order of a routine and a break as plain functions over shared globals. prepareBreak
 * splits the activities into an included and an optional list and picks the first index. After an
 * activity, announceNextBreakActivity names the successor, breakStepAfter decides what the button
 * does, and nextBreakActivity moves on. They share currentActivityIndex and
 * isMandatoryActivityGoing, which selects the list that an index refers to, so they depend on
 * being called in that order.
 */
#include "app/routine/routine_runner.h"

#include <utility>
#include <vector>

#include "app/routine/break_choice.h"

namespace app {

namespace {
std::optional<breakActivity> at(const std::vector<breakActivity>& list, int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(list.size())) return std::nullopt;
  return list[static_cast<size_t>(index)];
}
}  // namespace

void enterState(CURRENTSTATE state, ACTION action) {
  currentState = state;
  currentAction = action;
}

void enterState(CURRENTSTATE state) { currentState = state; }

bool countRunsIn(CURRENTSTATE state, ACTION action) {
  if (action != ACTION::_RUNNING_) return false;
  switch (state) {
    case CURRENTSTATE::_MORNING_HABIT_:
    case CURRENTSTATE::_EVENING_HABIT_:
    case CURRENTSTATE::_ACTIVITY_:
    case CURRENTSTATE::_BREATHING_:
      return true;
    default:
      return false;
  }
}

bool countRuns() { return countRunsIn(currentState, currentAction); }

void enterStateAfterStopChord() {
  switch (currentState) {
    case CURRENTSTATE::_FOCUS_SUMMARY_:
    case CURRENTSTATE::_EVENING_HABIT_:
    case CURRENTSTATE::_SHUTOFFMAC_:
      return;
    default:
      enterState(CURRENTSTATE::_NOTHING_);
  }
}

// Has to run before enterState puts another pair in place, or the copy would hold the new screen
// instead of the interrupted one.
void rememberScreenForAbort() {
  lastCurrentState = currentState;
  lastCurrentAction = currentAction;
}

std::optional<habit> routineHabit(bool morning, int64_t index) {
  const std::vector<habit>& habits = morning ? arrAllMorningHabits : arrAllEveningHabits;
  if (index < 0 || index >= static_cast<int64_t>(habits.size())) return std::nullopt;
  return habits[static_cast<size_t>(index)];
}

bool prepareBreak() {
  BreakLists lists = splitBreakActivities(arrAllbreakActivities, isOfficeModeEnabled);
  // Tested before any global is written, so a false result leaves the former lists, flags and
  // index as they were.
  if (lists.empty()) return false;
  isAnyMandatoryActivityIncluded = lists.anyMandatory;
  arrActivitiesIncludeInEveryBreak = std::move(lists.includeInEveryBreak);
  arrActivitiesExcludeInEveryBreak = std::move(lists.excludeInEveryBreak);
  isMandatoryActivityGoing = isAnyMandatoryActivityIncluded;
  currentActivityIndex = isAnyMandatoryActivityIncluded
                             ? 0
                             : static_cast<int64_t>(randomIndex(arrActivitiesExcludeInEveryBreak.size()));
  return true;
}

std::optional<breakActivity> currentBreakActivity() { return breakActivityAt(currentActivityIndex); }

std::optional<breakActivity> breakActivityAt(int64_t index) {
  return at(isMandatoryActivityGoing ? arrActivitiesIncludeInEveryBreak : arrActivitiesExcludeInEveryBreak,
            index);
}

// Leaves isMandatoryActivityGoing set even when it draws an optional activity. With two included
// and three optional ones, index 0 returns included 1 and moves nothing; index 1 may draw 2, which
// becomes currentActivityIndex.
std::optional<breakActivity> announceNextBreakActivity(int64_t index) {
  if (!isAnyMandatoryActivityIncluded || !isMandatoryActivityGoing) return std::nullopt;
  const int64_t mandatoryCount = static_cast<int64_t>(arrActivitiesIncludeInEveryBreak.size());
  if (index < mandatoryCount - 1) return at(arrActivitiesIncludeInEveryBreak, index + 1);
  if (arrActivitiesExcludeInEveryBreak.empty()) return std::nullopt;
  currentActivityIndex = static_cast<int64_t>(randomIndex(arrActivitiesExcludeInEveryBreak.size()));
  return at(arrActivitiesExcludeInEveryBreak, currentActivityIndex);
}

// Changes state as well as answering: past the last included activity it clears
// isMandatoryActivityGoing. Ask once per press, because a second call with that same index would
// then answer end.
BreakStep breakStepAfter(int64_t lastActivityIndex) {
  if (lastActivityIndex == -1) return BreakStep::startFirst;
  if (!isAnyMandatoryActivityIncluded || !isMandatoryActivityGoing) return BreakStep::end;
  if (lastActivityIndex < static_cast<int64_t>(arrActivitiesIncludeInEveryBreak.size()) - 1)
    return BreakStep::goOn;
  if (arrActivitiesExcludeInEveryBreak.empty()) return BreakStep::end;
  isMandatoryActivityGoing = false;
  return BreakStep::goOn;
}

std::optional<breakActivity> nextBreakActivity() {
  int64_t index = currentActivityIndex;
  bool mandatory = false;
  if (isAnyMandatoryActivityIncluded && isMandatoryActivityGoing) {
    if (index + 1 < static_cast<int64_t>(arrActivitiesIncludeInEveryBreak.size())) {
      ++index;
      mandatory = true;
    } else {
      isMandatoryActivityGoing = false;
    }
  } else if (!isAnyMandatoryActivityIncluded) {
    ++index;
  }
  // On the step from included to optional the index is used unchanged, since
  // announceNextBreakActivity has already stored the drawn one; adding one here would run a
  // different activity from the one announced.
  std::optional<breakActivity> next =
      at(mandatory ? arrActivitiesIncludeInEveryBreak : arrActivitiesExcludeInEveryBreak, index);
  if (next) currentActivityIndex = index;
  return next;
}

}  // namespace app
