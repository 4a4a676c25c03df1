#pragma once
// The pure part of a break: which activities take part (in document order, split into those
// included in every break and the others; in office mode only those marked office-friendly), and
// the runner's draws (an address; a random-choice alternative is alternative_choice.h's). Draws
// use the host's seedable random source, so the simulated machine repeats them exactly.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "app/shared/records.h"

namespace app {

struct BreakLists {
  std::vector<breakActivity> includeInEveryBreak;
  std::vector<breakActivity> excludeInEveryBreak;
  bool anyMandatory = false;
  bool empty() const { return includeInEveryBreak.empty() && excludeInEveryBreak.empty(); }
};

// A missing IncludeInEveryBreak counts as false; in office mode a missing isOfficeFriendly keeps
// the activity out.
BreakLists splitBreakActivities(const std::vector<breakActivity>& all, bool officeMode);

// 0 <= result < count; 0 when count is 0.
size_t randomIndex(size_t count);
// A uniformly drawn element; nullopt for an empty list.
std::optional<std::string> randomElement(const std::vector<std::string>& list);

}  // namespace app
