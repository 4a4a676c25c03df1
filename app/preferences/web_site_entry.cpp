/*
 * Checks a typed entry against the asterisk rule first and then against the other rows, and fills
 * in the message for a duplicate.
 */
#include "app/preferences/web_site_entry.h"

#include <algorithm>

#include "app/shared/text_utils.h"

namespace app {

WebSiteEntryProblem checkWebSiteEntry(const std::vector<std::string>& list, const std::string& entry,
                                      std::optional<size_t> editedRow) {
  // all_of is true for an empty range, so without the empty() test "" would count as asterisks.
  if (!entry.empty() && std::all_of(entry.begin(), entry.end(), [](char c) { return c == '*'; }))
    return WebSiteEntryProblem::onlyAsterisks;
  for (size_t i = 0; i < list.size(); ++i) {
    if (editedRow && *editedRow == i) continue;
    if (equalLowerCased(list[i], entry)) return WebSiteEntryProblem::duplicate;
  }
  return WebSiteEntryProblem::none;
}

std::string webSiteDuplicateMessage(const std::string& configured, const std::string& entry) {
  return replacingOccurrences(configured, "<APPNAME>", entry);
}

}  // namespace app
