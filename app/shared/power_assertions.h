#pragma once
// Display-sleep power assertions: whether a meeting application keeps the display awake, and the
// program's own assertion held while a habit or break-activity timer runs.
//
//  - isPreventUserIdleDisplaySleepOn() asks the host afresh at every call and logs each step to
//    the debug log. Only a "PreventUserIdleDisplaySleep" assertion of a process whose whole
//    lower-cased name is a meeting application's counts; the program's own never do.
//  - At most one own assertion is held: its id is in assertionIDDisableSleep (0: none). Creating
//    lets go of a held one first; releasing with none held does nothing. Main queue only.
#include <array>
#include <cstdint>

namespace app {

inline constexpr const char* kDisplaySleepAssertionType = "NoDisplaySleepAssertion";
inline constexpr int kDisplaySleepAssertionLevel = 255;  // on
inline constexpr const char* kDisplaySleepAssertionName = "Reason for activity";

// Lower-case process names: the Zoom meeting client, Microsoft Teams; then their Linux clients'
// (Zoom's "zoom", the community Teams client's "teams-for-linux"; Teams' own was "teams" too).
inline constexpr std::array<const char*, 4> kMeetingApplications{"zoom.us", "teams", "zoom",
                                                                 "teams-for-linux"};

bool isPreventUserIdleDisplaySleepOn();

// Takes the program's display-sleep assertion (the host's status is not looked at) and keeps its
// id in assertionIDDisableSleep.
void createDisplaySleepAssertion();
// Lets go of the assertion in assertionIDDisableSleep and sets it to 0.
void releaseDisplaySleepAssertion();

}  // namespace app
