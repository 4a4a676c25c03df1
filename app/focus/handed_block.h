#pragma once
// A running focus block handed over on disk to the relaunch that follows (FocusBlock's
// handOverForRelaunch() writes it, resumeAfterRelaunch() reads it).
//  - readHandedBlock(record, now): the block, or nullopt when the record cannot be read or its
//    times contradict each other: a number not finite or negative, a planned end other than its
//    minutes after the start, minutes past the longest block, the awake and boot-time readings out
//    of order, or some of them missing but not all. In the boot `now` is in, the record's clocks
//    decide, whatever the wall clock did meanwhile: readings later than the machine's own now are
//    refused. Elsewhere (another boot, a record without readings) the wall clock does: a start or
//    hand-over after `now`, or a hand-over's wall time far from the time its readings say.
//  - handedSecondsDone(block): the whole seconds it ran up to the hand-over, within its plan
//    (a meeting's block has none) and never negative; its row's duration when it cannot go on.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/os/date.h"
#include "platform/os/value.h"

namespace app {

// The keys of a handed-over block.
inline constexpr const char* kHandedName = "name";
inline constexpr const char* kHandedStart = "start";
inline constexpr const char* kHandedEnd = "end";
inline constexpr const char* kHandedMinutes = "minutes";
inline constexpr const char* kHandedIntention = "intention";
inline constexpr const char* kHandedPomodoro = "pomodoro";
inline constexpr const char* kHandedMeeting = "meeting";
inline constexpr const char* kHandedAt = "relaunchedAt";
// The boot it was handed over in, and the machine's clocks at the start and at the hand-over.
inline constexpr const char* kHandedBoot = "boot";
inline constexpr const char* kHandedStartAwake = "startAwake";
inline constexpr const char* kHandedStartSinceBoot = "startSinceBoot";
inline constexpr const char* kHandedAtAwake = "handedAwake";
inline constexpr const char* kHandedAtSinceBoot = "handedSinceBoot";

// A wall start and a hand-over's wall time that disagree with the boot-time clock by more than
// this were not written by one block (a clock set by hand within a block moves them far less).
inline constexpr double kHandedWallStraySeconds = 86400;

// A handed-over block as read back.
struct HandedBlock {
  std::string name;
  os::Date start;
  std::optional<os::Date> plannedEnd;
  int64_t minutes = 0;
  std::string intention;
  bool pomodoro = false;
  std::optional<std::string> meeting;
  std::optional<os::Date> handedAt;
  // All four or none (a record of an older version).
  struct Clocks {
    std::string boot;
    double startAwake = 0, startSinceBoot = 0, handedAwake = 0, handedSinceBoot = 0;
  };
  std::optional<Clocks> clocks;
};

// The machine's clocks as the reading finds them.
struct MachineNow {
  os::Date wall;
  std::string boot;  // empty: the machine cannot tell its boots
  double awake = 0;
  double sinceBoot = 0;
};

std::optional<HandedBlock> readHandedBlock(const os::Value& handed, const MachineNow& now);
int64_t handedSecondsDone(const HandedBlock& b);

}  // namespace app
