/*
 * Picks the alternative of a random-choice activity and remembers it in two places of the program
 * state. lastShownRandomChoiceDic keeps the last one per activity name, to avoid repeats;
 * announcedActivityChoice holds a single one, so that the count runs what the screen showed. Each
 * announcement replaces the single one, also when it belonged to another activity.
 */
#include "app/routine/alternative_choice.h"

#include <cstddef>
#include <string>

#include "app/routine/break_choice.h"
#include "app/shared/state.h"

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
  // Collects positions, not copies. With A, B, C and B shown last it holds 0 and 2, so a draw of 1
  // below gives C, and A and C are equally likely.
  for (size_t i = 0; i < choices.size(); ++i)
    if (!isSameAlternative(choices[i], *lastShown)) differing.push_back(i);
  // Reached when the list holds only equals of the last one, for example the same entry twice.
  if (differing.empty()) return choices[randomIndex(choices.size())];
  return choices[differing[randomIndex(differing.size())]];
}

namespace {

bool hasAlternatives(const breakActivity& activity) {
  return activity.isRandomChoice == true && !activity.choices.empty();
}

}  // namespace

std::optional<activityChoice> announceAlternative(const breakActivity& activity) {
  if (!hasAlternatives(activity)) return std::nullopt;
  const std::string key = activity.name.value_or("");
  std::optional<activityChoice> last;
  if (auto it = lastShownRandomChoiceDic.find(key); it != lastShownRandomChoiceDic.end()) last = it->second;
  std::optional<activityChoice> drawn = drawAlternative(activity.choices, last);
  if (!drawn) return std::nullopt;
  lastShownRandomChoiceDic[key] = *drawn;
  announcedActivityChoice = AnnouncedChoice{key, *drawn};
  return drawn;
}

std::optional<activityChoice> alternativeToRun(const breakActivity& activity) {
  if (!hasAlternatives(activity)) return std::nullopt;
  // Running does not use the announcement up: a repeated count of this activity gets the same
  // alternative until another is announced or this one is forgotten.
  if (announcedActivityChoice && announcedActivityChoice->activity == activity.name.value_or(""))
    return announcedActivityChoice->choice;
  return announceAlternative(activity);
}

std::optional<activityChoice> announcedAlternative() {
  if (!announcedActivityChoice) return std::nullopt;
  return announcedActivityChoice->choice;
}

void forgetAnnouncedAlternative() { announcedActivityChoice.reset(); }

}  // namespace app
