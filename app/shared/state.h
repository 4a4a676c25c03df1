#pragma once
// The program-wide state: every module-level variable with its initial value, and the
// user-defaults keys. One ProgramState instance holds them all; the namespace-scope names are
// references into it, and resetProgramState() brings every one back to its initial value (a
// fresh program instance on the simulated machine starts from them again).
//
// Nearly everything is read and written on the main queue. Values a background thread needs are
// handed to it when the thread starts.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/shared/controllers.h"
#include "app/shared/state_list.h"

namespace app {

class AVMonitor;
class Enforcement;
class FocusBlock;

// The case names, as the transcript shows them.
const char* caseName(CURRENTSTATE s);
const char* caseName(ACTION a);
const char* caseName(FocusModeTimeType t);

// The bundle's name and identifier, read from the host once per program instance.
struct BundleNames {
  std::string name;
  std::string identifier;
};

struct ProgramState {
#define QV_STATE_MEMBER(type, name, ...) type name = __VA_ARGS__;
#define QV_TEXT_MEMBER(name, section, key, ...) std::string name = __VA_ARGS__;
  QV_PROGRAM_STATE(QV_STATE_MEMBER)
  QV_INTERFACE_TEXTS(QV_TEXT_MEMBER)
#undef QV_STATE_MEMBER
#undef QV_TEXT_MEMBER

  // Made on first use, under madeOnceLock().
  ScreenControllers screens;
  std::shared_ptr<AVMonitor> avmonitor;
  // The focus block (app/focus/focus_block) and what the desktop is held to (app/focus/enforcement).
  std::shared_ptr<FocusBlock> focusBlock;
  std::shared_ptr<Enforcement> enforcement;
  std::optional<BundleNames> bundleNames;
};

ProgramState& programState();
// Everything a program instance holds back to its initial value: the variables, the screen
// controllers and the members made on first use.
void resetProgramState();
// Guards the members made on first use. Recursive: making a controller may ask for another.
std::recursive_mutex& madeOnceLock();

// The bundle's name and identifier ("" when there is none), read from the host on first use.
const std::string& selfAppName();
const std::string& mainAppBundelId();

// User-defaults keys: each stored under its own name, except the last-habit date.
inline constexpr const char* kUserdefaultsSelectedJson = "kUserdefaultsSelectedJson";
inline constexpr const char* kUserdefaultsIsAppEnabled = "kUserdefaultsIsAppEnabled";
inline constexpr const char* kUserdefaults4HourReActivateTime = "kUserdefaults4HourReActivateTime";
// Beside the reactivation deadline: the boot of the emergency and the boot-time clock's reading at
// which the deactivation ends in it.
inline constexpr const char* kUserdefaults4HourReActivateBootId = "kUserdefaults4HourReActivateBootId";
inline constexpr const char* kUserdefaults4HourReActivateBootTime = "kUserdefaults4HourReActivateBootTime";
inline constexpr const char* kUserdefaultsShowPomodoroView = "kUserdefaultsShowPomodoroView";
inline constexpr const char* kUserdefaultsFirstRun = "kUserdefaultsFirstRun";
inline constexpr const char* kUserdefaultsFirstRunDate = "kUserdefaultsFirstRunDate";
inline constexpr const char* kUserdefaultsLastHabitShowDate = "UserdefaultsLastHabitShowDate";
// The moment of a morning routine's showing that is not finished yet: a restart shows it again.
inline constexpr const char* kUserdefaultsMorningRoutineUnfinished = "kUserdefaultsMorningRoutineUnfinished";
inline constexpr const char* kUserdefaultsShutdownAborted = "kUserdefaultsShutdownAborted";
inline constexpr const char* kUserdefaultsEveningHabitsShowedTillDate =
    "kUserdefaultsEveningHabitsShowedTillDate";
inline constexpr const char* kUserdefaultsFocusSummaryShowedTillDate =
    "kUserdefaultsFocusSummaryShowedTillDate";
inline constexpr const char* kUserdefaultsOfficeModeEnabled = "kUserdefaultsOfficeModeEnabled";
inline constexpr const char* kUserdefaultsReducedMotion = "kUserdefaultsReducedMotion";
inline constexpr const char* kUserdefaultsPromptToRememberHabit = "kUserdefaultsPromptToRememberHabit";
inline constexpr const char* kUserdefaultsPomodoroModeEnabled = "kUserdefaultsPomodoroModeEnabled";
inline constexpr const char* kUserdefaultsSelectedFolder = "kUserdefaultsSelectedFolder";
inline constexpr const char* kUserdefaultsArrFocusTypes = "kUserdefaultsArrFocusTypes";
inline constexpr const char* kUserdefaultsArrBlockedUrls = "kUserdefaultsArrBlockedUrls";
inline constexpr const char* kUserdefaultsAppPassword = "kUserdefaultsAppPassword";
inline constexpr const char* kUserdefaults24HoursClearPasswordTime = "kUserdefaults24HoursClearPasswordTime";
// Beside the reset's deadline: the boot that asked and the boot-time clock's reading at which the
// reset comes due in it.
inline constexpr const char* kUserdefaults24HoursClearPasswordBootId =
    "kUserdefaults24HoursClearPasswordBootId";
inline constexpr const char* kUserdefaults24HoursClearPasswordBootTime =
    "kUserdefaults24HoursClearPasswordBootTime";
// A focus block running when the program relaunched itself, for the next instance to go on with.
inline constexpr const char* kUserdefaultsRunningFocusBlock = "kUserdefaultsRunningFocusBlock";

// The module-level names, bound once to the one ProgramState.
#define QV_STATE_REF(type, name, ...) inline type& name = programState().name;
#define QV_TEXT_REF(name, section, key, ...) inline std::string& name = programState().name;
QV_PROGRAM_STATE(QV_STATE_REF)
QV_INTERFACE_TEXTS(QV_TEXT_REF)
#undef QV_STATE_REF
#undef QV_TEXT_REF

}  // namespace app
