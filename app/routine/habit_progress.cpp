/*
 * Turns the position reached in a routine into what the finished screen says next. Durations are
 * summed into a done and a remaining part, and that split picks and fills the progress sentence. A
 * separate draw decides between quiz and plain announcement, leaving its outcome in a shared flag
 * that the following draw reads, so the order of finishes matters.
 */
#include "app/routine/habit_progress.h"

#include <algorithm>

#include "app/shared/formatting.h"
#include "app/shared/interface_texts.h"
#include "app/shared/state.h"
#include "app/shared/text_utils.h"
#include "app/shared/time_of_day.h"
#include "platform/os/host.h"

namespace app {

namespace {

std::string activityInfoText(const char* key, const char* builtIn) {
  return interfaceText("activityInfo", key).value_or(builtIn);
}

}  // namespace

// Durations of 60, 120 and 300 with index 1 give done 180 and remaining 300. A habit without a
// duration adds 0.
RoutineProgress routineProgress(const std::vector<habit>& routine, int64_t index) {
  RoutineProgress p;
  for (size_t i = 0; i < routine.size(); ++i) {
    const int64_t d = routine[i].durationSeconds.value_or(0);
    if (index < 0 || static_cast<int64_t>(i) <= index)
      p.done += d;
    else
      p.remaining += d;
  }
  if (index < 0) {  // nothing finished yet
    p.remaining = p.done;
    p.done = 0;
  }
  return p;
}

std::string habitProgressText(const std::vector<habit>& routine, int64_t index) {
  const RoutineProgress p = routineProgress(routine, index);
  const std::string done = getStringTimeFromSeconds(p.done);
  const std::string remaining = getStringTimeFromSeconds(p.remaining);
  // Also true for an empty routine, or when the habits still to come have no duration: 60 and 0
  // with index 0 reads as complete.
  if (p.remaining == 0)
    return replacingOccurrences(
        activityInfoText("habitsCompleteText", "You have completed <duration> of habits."), "<duration>",
        done);
  std::string text =
      activityInfoText("habitsProgressText",
                       "You have completed <duration> of habits - <totalduration> to go. You can do it!");
  // "<totalduration>" first: "<duration>" is not a part of it, but a name inserted for one must not
  // be taken for the other.
  std::string out;
  // 15 and 10 are the lengths of the two placeholders and must change with them. Inserted text
  // goes to `out` and is not scanned again.
  for (size_t at = 0; at < text.size();) {
    if (text.compare(at, 15, "<totalduration>") == 0) {
      out += remaining;
      at += 15;
    } else if (text.compare(at, 10, "<duration>") == 0) {
      out += done;
      at += 10;
    } else {
      out += text[at++];
    }
  }
  return out;
}

int64_t drawRandomIntToRememberNextHabit() {
  if (!isPromptToRememberHabit) return 0;
  // Using up the flag here makes the finish after an offered quiz skip the draw, and the one after
  // that draw again.
  if (isPromptToRememberHabitShowedInLastHabit) {
    isPromptToRememberHabitShowedInLastHabit = false;
    return 0;
  }
  const int64_t draw = static_cast<int64_t>(os::Host::current().random().uniform(6));
  isPromptToRememberHabitShowedInLastHabit = draw == kRememberNextHabitDraw;
  return draw;
}

std::string nextHabitButtonTitle(int64_t draw, const habit& next) {
  if (draw == kRememberNextHabitDraw) return activityInfoText("whatComesNextButtonText", "What comes next?");
  return getstartActivityButtonText(next.durationSeconds.value_or(0), next.name.value_or(""));
}

std::string habitRowText(int64_t row, const std::string& name) {
  return std::to_string(row + 1) + ".   " + name;
}

}  // namespace app
