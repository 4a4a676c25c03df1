#pragma once
// The abort road of the blocking window, under its screens: which screen the abort button left,
// what it pauses, whether the password gate stands before it, and the way back on a cancel.
// The screens render and forward here; the blocking window's controller (mainViewControllerObj)
// shows what is decided. Main queue.
#include <optional>
#include <string>

#include "app/routine/hand_overs.h"
#include "app/shared/real_time_deadline.h"
#include "app/shared/state.h"
#include "platform/os/date.h"

namespace app {

// The pure decisions, over the state pair the abort button saved.
// A running habit, activity or breathing exercise is paused by the abort.
bool abortPausesTimer(CURRENTSTATE state, ACTION action);
// A routine's abort (never a break's) passes the password gate while a password is stored.
bool abortNeedsPassword(CURRENTSTATE state, bool passwordStored);

// What a cancel brings back.
enum class AbortReturn {
  morningList,  // the habit list again, its reflection count not restarted
  eveningList,
  resumeHabit,     // the timer screen, the routine's current habit with the seconds it had left
  resumeActivity,  // the timer screen, the break activity with the seconds it had left
  finishedScreen,  // the finished screen exactly as it was left
  breakStart,      // the break's start screen built again, its random choice drawn anew
  shutOffScreen,   // the night's shut-off screen again
  none,            // no screen to return to: what shows stays (a cancel never unlocks)
};
AbortReturn abortReturnFor(CURRENTSTATE lastState, ACTION lastAction);

// The log type and activity of an abort's statistics row, by the state the abort left.
struct AbortRowNames {
  const char* logType;
  const char* activity;
};
AbortRowNames abortRowNames(CURRENTSTATE lastState);
// One statistics row of the abort with this reason and feedback, every other column empty.
void writeAbortRow(const std::string& reason, const std::string& feedback);
// A morning routine left by the abort's end (the deactivation, the emergency, the shortened
// routine's relaunch) counts as done; nothing else changes.
void leaveMorningRoutineByAbort();

// Whether an emergency on this abort also postpones the night to the next start time: on the
// evening routine it does, as the night's own emergency unlock does, or the relaunch would bring
// the shut-off screen straight back while the reason promises access at once.
bool emergencyPostponesNight(CURRENTSTATE lastState);
// A wait of the abort's screens (the emergency's, the farewell's) belongs to the working day it
// began in (its latest start instant): a sleep that carries it into the next one, the morning
// coming, leaves its end with nothing to do.
class AbortWait {
 public:
  void began();
  bool stillHolds() const;

 private:
  std::optional<os::Date> day_;
};

// The emergency's deactivation ends four hours of real time after it (RealTimeDeadline).
const RealTimeDeadline& emergencyDeactivation();
// The emergency reason's end: the reactivation deadline four hours ahead, its log line and row,
// the night postponed where emergencyPostponesNight() says so, then the deactivation.
void endAbortForEmergency();

// The abort button: saves the screen, hides the button, pauses, then the gate or the count-down.
void startAbort();

enum class AbortScreen { countDown, reason, startSmall, givingUp, done };
// Puts the screen into the blocking window's container (the abort button hidden), starts it and
// enters _ABORT_ with the action as it stands.
// startSmall takes whether a habit was removed and, when the shortening stored nothing, why (the
// giving-up form then shows it).
void showAbortScreen(AbortScreen screen, bool isAnyHabitRemoved = false, const std::string& failure = {});

// Back to the screen the abort left (abortReturnFor), its state pair restored.
void cancelAbort();

// The road as the blocking window hands its abort button over to it: startAbort().
AbortHandOver& abortHandOver();

}  // namespace app
