#pragma once
// Application mode's least enforcement for a habit or break activity done in the user's own
// applications: the allowed applications started, the first allowed address opened, and a
// one-second check that hides a front application the record does not allow.
//
//  - The check's timer is timerAllowAppForActivity (program state), a repeating 1-second timer on a
//    thread of its own whose ticks run the check on the main queue; a new start replaces it, the
//    check stops it once no habit or activity runs, and the end operations stop it.
//  - Allowed: "finder", this program, and the record's allowApps (compared lower-cased by the
//    application key: the bundle's file name without its extension, lower-cased).
#include <string>
#include <vector>

namespace app {

inline constexpr const char* kActivityAllowedAppTimerLabel = "timerAllowAppForActivity";

// "/Applications/Google Chrome.app" -> "google chrome".
std::string applicationKey(const std::string& bundlePath);
bool isAllowedInRoutine(const std::string& key, const std::vector<std::string>& allowApps);
// The address opened for an allowUrls entry: as it is when it holds "http://" or "https://"
// (any case), else with "http://" in front.
std::string allowedAddressToOpen(const std::string& entry);

// Main queue. Arms the check, launches each allowed application in list order and the first once
// more, and opens the first allowed address, for the record that currentState names.
void startActivityAllowedApps();
// One check (main queue).
void checkActivityAllowedApp();

}  // namespace app
