#pragma once
// Which alternative of a random-choice break activity is shown and run: never the one shown last
// when another exists. Two alternatives are the same when name and quantity question are (absent
// equals absent); videos and the quantity flag do not count. Draws use the host's seedable random
// source.
//
// Promises (main queue):
//  - announceAlternative() is the one draw of a showing: the alternative it returns is remembered
//    as shown last for the activity (lastShownRandomChoiceDic) and kept as the announced one.
//  - alternativeToRun() runs the announced alternative when it was drawn for that activity (by
//    name); otherwise it draws, remembers and keeps one as announceAlternative() does.
//  - An activity that is not a random choice, or has no alternatives, has none: nothing is drawn
//    or kept for it.
#include <optional>
#include <vector>

#include "app/shared/records.h"

namespace app {

bool isSameAlternative(const activityChoice& a, const activityChoice& b);

// nullopt for no alternatives; the one alternative when there is one; else a uniform draw among
// those that differ from `lastShown`, or among all when none differs. Never loops.
std::optional<activityChoice> drawAlternative(const std::vector<activityChoice>& choices,
                                              const std::optional<activityChoice>& lastShown);

// The alternative a screen announces for `activity`, drawn now.
std::optional<activityChoice> announceAlternative(const breakActivity& activity);
// The alternative a count of `activity` runs.
std::optional<activityChoice> alternativeToRun(const breakActivity& activity);
// The alternative announced last and not forgotten since.
std::optional<activityChoice> announcedAlternative();
void forgetAnnouncedAlternative();

}  // namespace app
