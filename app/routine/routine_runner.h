#pragma once
// The routine's sequencing under the screens: the one writer of the screen state pair, which
// habit comes, and a break's activities in their order. Plain functions over the program state;
// the blocking window's controller asks them and shows what they hand back. Main queue.
#include <cstdint>
#include <optional>

#include "app/shared/records.h"
#include "app/shared/state.h"

namespace app {

// currentState and currentAction, written together; nothing else writes them.
void enterState(CURRENTSTATE state, ACTION action);
// Only currentState (the night's screens leave the action as it stands).
void enterState(CURRENTSTATE state);

// Whether the pair says a count runs: a routine's, a break's or the welcome's state with _RUNNING_.
// Only the start of a count enters such a pair, and whatever takes the window from it (an abort,
// the night, the morning) leaves it; so a count's end acts only while this holds, and one that
// outlived its road finishes nothing.
bool countRunsIn(CURRENTSTATE state, ACTION action);
bool countRuns();

// The stop chord took the blocking window away. A day's screen (a routine, a break, the welcome,
// an abort screen over any of them) leaves the program in its ordinary state, _NOTHING_, so no gate
// holds the next break back; the night's screens (the summary, the evening routine, the shut-off
// screen) keep theirs.
void enterStateAfterStopChord();

// The abort button's copy of the screen pair (lastCurrentState, lastCurrentAction); nothing else
// writes them.
void rememberScreenForAbort();

// The habit at `index` of the morning (else evening) routine; nullopt when it has none there.
std::optional<habit> routineHabit(bool morning, int64_t index);

// A break from the settings' activities: those included in every break run first, in order, then
// one drawn among the others (all of the others, in order, when none is included in every
// break). prepareBreak() makes the lists and the first index; false when office mode left none.
bool prepareBreak();
// The activity at the break's index, or at `index` of the list now running; nullopt when the index
// lies outside it.
std::optional<breakActivity> currentBreakActivity();
std::optional<breakActivity> breakActivityAt(int64_t index);
// After the activity at `index` ended: the one the finished screen announces, nullopt when the
// break ends. Past the last included activity one of the others is drawn now, and the index moves
// there, so that the announced one is the one that runs.
std::optional<breakActivity> announceNextBreakActivity(int64_t index);
// What the finished screen's main button does after the activity at `lastActivityIndex` (-1: the
// break's start screen): start the first, go on to the next, or end the break. Going on past the
// last included activity leaves the included ones (isMandatoryActivityGoing cleared), so the next is
// the drawn optional one.
enum class BreakStep { startFirst, goOn, end };
BreakStep breakStepAfter(int64_t lastActivityIndex);
// Moves the index on and returns the activity there; nullopt when the break has no more (the
// index then stays).
std::optional<breakActivity> nextBreakActivity();

}  // namespace app
