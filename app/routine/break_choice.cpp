/*
 * Sorts the break activities into two lists and makes uniform draws from the host's random source.
 */
#include "app/routine/break_choice.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/os/host.h"

namespace app {

BreakLists splitBreakActivities(const std::vector<breakActivity>& all, bool officeMode) {
  BreakLists lists;
  for (const breakActivity& activity : all) {
    // Comparing with true keeps both false and missing marks out.
    if (officeMode && activity.isOfficeFriendly != true) continue;
    if (activity.IncludeInEveryBreak == true) {
      lists.anyMandatory = true;
      lists.includeInEveryBreak.push_back(activity);
    } else {
      lists.excludeInEveryBreak.push_back(activity);
    }
  }
  return lists;
}

size_t randomIndex(size_t count) {
  // Without an installed host the draw is the first element, so callers still get a valid index
  // for a non-empty list.
  if (count == 0 || !os::Host::isInstalled()) return 0;
  // uniform() takes 32 bits; the clamp keeps a larger count from wrapping to a small bound or
  // zero.
  const size_t bound = std::min<size_t>(count, std::numeric_limits<uint32_t>::max());
  return os::Host::current().random().uniform(static_cast<uint32_t>(bound));
}

std::optional<std::string> randomElement(const std::vector<std::string>& list) {
  if (list.empty()) return std::nullopt;
  return list[randomIndex(list.size())];
}

}  // namespace app
