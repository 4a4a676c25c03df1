#pragma once
// The checks of a typed web-site entry, for a focus type's allowed sites and the always-blocked
// list alike: an entry of nothing but asterisks would match every address, and an entry equal to
// another when both are lower-cased is a duplicate (the entry being edited left out). Nothing
// else of the entry's form is checked; it is stored exactly as typed.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace app {

enum class WebSiteEntryProblem { none, onlyAsterisks, duplicate };

WebSiteEntryProblem checkWebSiteEntry(const std::vector<std::string>& list, const std::string& entry,
                                      std::optional<size_t> editedRow = std::nullopt);

// The duplicate message: every "<APPNAME>" of the configured text replaced by the typed entry.
std::string webSiteDuplicateMessage(const std::string& configured, const std::string& entry);

}  // namespace app
