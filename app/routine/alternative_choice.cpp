#include "app/routine/alternative_choice.h"

#include <cstddef>

#include "app/routine/break_choice.h"

namespace app {

bool isSameAlternative(const activityChoice& a, const activityChoice& b) {
  return a.name == b.name && a.logQuantityQuestion == b.logQuantityQuestion;
}

std::optional<activityChoice> drawAlternative(const std::vector<activityChoice>& choices,
                                              const std::optional<activityChoice>& lastShown) {
  if (choices.empty()) return std::nullopt;
  if (choices.size() == 1 || !lastShown) return choices[randomIndex(choices.size())];
  // Drawing among the differing ones is the redraw-until-different, without the loop.
  std::vector<size_t> differing;
  for (size_t i = 0; i < choices.size(); ++i)
    if (!isSameAlternative(choices[i], *lastShown)) differing.push_back(i);
  if (differing.empty()) return choices[randomIndex(choices.size())];
  return choices[differing[randomIndex(differing.size())]];
}

}  // namespace app
