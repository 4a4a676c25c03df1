#pragma once
// Which alternative of a random-choice break activity is shown: never the one shown last when
// another exists. Two alternatives are the same when name and quantity question are (absent equals
// absent); videos and the quantity flag do not count. Draws use the host's seedable random source.
#include <optional>
#include <vector>

#include "app/shared/records.h"

namespace app {

bool isSameAlternative(const activityChoice& a, const activityChoice& b);

// nullopt for no alternatives; the one alternative when there is one; else a uniform draw among
// those that differ from `lastShown`, or among all when none differs. Never loops.
std::optional<activityChoice> drawAlternative(const std::vector<activityChoice>& choices,
                                              const std::optional<activityChoice>& lastShown);

}  // namespace app
