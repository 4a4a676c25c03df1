#pragma once
// The texts and the quiz draw of a habit's finish, for the finished screen, and the routine
// list's row text. Pure functions of their arguments and the interface texts, except the draw.
//
// Promises:
//  - habitProgressText(R, index): done = the durations of R[0..index], remaining = the rest;
//    "habitsCompleteText" when no second remains, else "habitsProgressText", each from
//    section "activityInfo" when that is a text, with every "<duration>" / "<totalduration>"
//    replaced by getStringTimeFromSeconds of done / remaining. An index outside R counts the whole routine as
//    done.
//  - drawRandomIntToRememberNextHabit(): the quiz rule at a finish that another habit follows.
//    Preference on and not offered at the previous finish: a uniform draw 0..5 from the host's
//    random source; 5 sets isPromptToRememberHabitShowedInLastHabit, any other value clears it.
//    Flag set: clears it, no draw. Preference off: no draw, the flag unchanged. Whenever no draw is
//    made the result is 0, so a draw of 5 left from an earlier finish never opens the quiz under a
//    button that announces the next habit. The caller stores the result.
//  - Main queue only.
#include <cstdint>
#include <string>
#include <vector>

#include "app/shared/records.h"

namespace app {

struct RoutineProgress {
  int64_t done = 0;
  int64_t remaining = 0;
};
RoutineProgress routineProgress(const std::vector<habit>& routine, int64_t index);
std::string habitProgressText(const std::vector<habit>& routine, int64_t index);

// The draw a quiz opening needs (the finished screen opens the quiz on it).
inline constexpr int64_t kRememberNextHabitDraw = 5;
int64_t drawRandomIntToRememberNextHabit();
// btnMain's title after the rule: "whatComesNextButtonText" of "activityInfo" (built-in
// "What comes next?") for the quiz draw, else the start text of `next`.
std::string nextHabitButtonTitle(int64_t draw, const habit& next);

// A row of the routine list: "n.   Name" with n = row + 1 (row 0 reads "1.   Name").
std::string habitRowText(int64_t row, const std::string& name);

}  // namespace app
