#pragma once
// The program-wide state, listed once: every module-level variable with its initial value, in
// named groups, and the interface texts with the document's section and key. The struct, the
// module-level names, the reset and the text table are all expanded from these lists, so a new
// variable is one line here.
//
// X(type, name, initial value): a type with a comma in it needs an alias first.
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/shared/build_settings.h"
#include "app/shared/focus_type_entry.h"
#include "app/shared/records.h"
#include "platform/os/date.h"
#include "platform/os/files.h"
#include "platform/os/runloop.h"
#include "platform/os/value.h"

namespace ui {
class Window;
}

namespace app {

class customBox;

// The cases of the screen state pair and the focus end, with the names the transcript shows:
// C(case, = first value).
#define QV_CURRENTSTATE_CASES(C) \
  C(_NOTHING_, = 111)            \
  C(_MORNING_HABIT_)             \
  C(_EVENING_HABIT_)             \
  C(_ACTIVITY_)                  \
  C(_SHUTOFFMAC_)                \
  C(_BREATHING_)                 \
  C(_ABORT_)                     \
  C(_FOCUS_SUMMARY_)
#define QV_ACTION_CASES(C) \
  C(_READY_, = 11)         \
  C(_RUNNING_)             \
  C(_FINISHED_)
#define QV_FOCUSMODETIMETYPE_CASES(C) \
  C(_END_TIME_, = 11)                 \
  C(_SHUT_OFF_TIME_)                  \
  C(_NONE_)

#define QV_ENUM_CASE(name, ...) name __VA_ARGS__,
enum class CURRENTSTATE { QV_CURRENTSTATE_CASES(QV_ENUM_CASE) };
enum class ACTION { QV_ACTION_CASES(QV_ENUM_CASE) };
enum class FocusModeTimeType { QV_FOCUSMODETIMETYPE_CASES(QV_ENUM_CASE) };
#undef QV_ENUM_CASE

using RandomChoiceMap = std::map<std::string, activityChoice>;
// The alternative a break's screen announced, and the activity (by name) it was drawn for.
struct AnnouncedChoice {
  std::string activity;
  activityChoice choice;
};
using OptionalAnnouncedChoice = std::optional<AnnouncedChoice>;
using WindowList = std::vector<std::shared_ptr<ui::Window>>;
// The box last highlighted under the pointer (only customBox uses it).
using HoverBoxRef = std::weak_ptr<customBox>;
using StringList = std::vector<std::string>;
using OptionalPath = std::optional<std::string>;  // a file path
using KnownFile = std::optional<os::FileInfo>;

// Screen state and indices. Written through the routine runner's state pair.
#define QV_STATE_SCREEN(X)                                   \
  X(CURRENTSTATE, currentState, CURRENTSTATE::_NOTHING_)     \
  X(CURRENTSTATE, lastCurrentState, CURRENTSTATE::_NOTHING_) \
  X(ACTION, currentAction, ACTION::_READY_)                  \
  X(ACTION, lastCurrentAction, ACTION::_READY_)              \
  X(int64_t, currentHabitIndex, -1)                          \
  X(int64_t, currentActivityIndex, -1)

// The routine model, from the settings document.
#define QV_STATE_ROUTINE_MODEL(X)                          \
  X(std::vector<habit>, arrAllMorningHabits, {})           \
  X(std::vector<habit>, arrAllEveningHabits, {})           \
  X(std::vector<breakActivity>, arrAllbreakActivities, {}) \
  X(int64_t, breakAfterMinutes, 0)                         \
  X(std::optional<Time>, startTime, {})                    \
  X(std::optional<Time>, shutOffTime, {})                  \
  /* Given in the document, but not as a time of day. */   \
  X(bool, startTimeUnreadable, false)                      \
  X(bool, shutOffTimeUnreadable, false)

#define QV_STATE_ROUTINE_RUNTIME(X)                                   \
  X(std::vector<breakActivity>, arrActivitiesIncludeInEveryBreak, {}) \
  X(std::vector<breakActivity>, arrActivitiesExcludeInEveryBreak, {}) \
  X(bool, isAnyMandatoryActivityIncluded, false)                      \
  X(bool, isMandatoryActivityGoing, false)                            \
  X(std::optional<habit>, currentHabitPlaying, {})                    \
  X(std::optional<breakActivity>, currentActivityPlaying, {})         \
  X(std::optional<habit>, introActivity, {})                          \
  X(std::optional<os::Date>, lastActivityPerformedTime, {})           \
  X(RandomChoiceMap, lastShownRandomChoiceDic, {})                    \
  X(OptionalAnnouncedChoice, announcedActivityChoice, {})             \
  X(bool, isPromptToRememberHabitShowedInLastHabit, false)            \
  X(StringList, newGifsNamesArray,                                    \
    {"mascot_stretch", "mascot_walk", "mascot_breathe", "mascot_water", "mascot_dance"})

#define QV_STATE_FOCUS(X)                                                         \
  X(std::vector<focusTypeEntry>, arrFocusType, {})                                \
  X(std::string, whatToAchieveInFocusBlock, {})                                   \
  X(bool, isFocusModeStartedFromPomodoroMode, false)                              \
  X(bool, focusModeStartWindowLodded, false)                                      \
  X(bool, isDiscourageDefaultFocusVcVisible, false)                               \
  X(bool, isPomodoroWindowLodded, false)                                          \
  /* The start screen has said that some applications are never seen in front. */ \
  X(bool, unseenApplicationsSaid, false)                                          \
  X(StringList, arrBlockedUrls, {})

#define QV_STATE_FLAGS(X)                \
  X(bool, isAppEnable, true)             \
  X(bool, isHabitAlreadyShowed, true)    \
  X(bool, isFirstRun, false)             \
  X(bool, isMainWindowLodded, false)     \
  X(bool, isOfficeModeEnabled, false)    \
  X(bool, kIsReducedMotion, false)       \
  X(bool, isPromptToRememberHabit, true) \
  X(bool, isGettingSchema, false)

#define QV_STATE_HANDLES(X)                                                                     \
  X(uint32_t, assertionIDDisableSleep, 0)                                                       \
  X(WindowList, arrWindows, {})                                                                 \
  X(HoverBoxRef, currentHoverBox, {})                                                           \
  X(nlohmann::json, configjson, nlohmann::json::object())                                       \
  X(OptionalPath, DebugLogsURL, {})                                                             \
  X(bool, debugLogFailing, false)                                                               \
  /* The statistics file as this program's last row left it; the problems of its files said. */ \
  X(KnownFile, statisticsAppendedUpTo, {})                                                      \
  X(std::string, statisticsLastRowWritten, {})                                                  \
  X(std::string, statisticsProblemSaid, {})                                                     \
  X(std::string, syncFileProblemSaid, {})                                                       \
  X(OptionalPath, quantityCsvURL, {})                                                           \
  X(OptionalPath, blockURL, {})                                                                 \
  X(std::string, blockWebUrlString, {})                                                         \
  /* Whether this run has said that no browser answers the browser checks. */                   \
  X(bool, isNoBrowserConnectedLogged, false)                                                    \
  /* The built-in web hook; the interface-text document may replace it by an https address. */  \
  X(std::string, webhookUrl, build_settings::kWebhookUrl)

// Interface texts, replaced from the interface-text document: T(name, section, key, built-in text).
#define QV_INTERFACE_TEXTS(T)                                                                         \
  T(startActivityButtonText, "activityInfo", "startActivityButtonText", "Start <TIME> <NAME>")        \
  T(activityFinishedText, "activityInfo", "activityFinishedText", "<ACTIVITY> finished!\u2705")       \
  T(lastActivityFinishedText, "activityInfo", "lastActivityFinishedText",                             \
    "<ACTIVITY> finished!\u2705 You\u2019ve earned your quorvel. \U0001F4AA")                         \
  T(startBreakActivityTitleText, "activityInfo", "startBreakActivityTitleText",                       \
    "It\u2019s time for a break. Do <TIME> of <ACTIVITY> to earn more quorvel.")                      \
  T(doSomeActivityText, "activityInfo", "doSomeActivityText", "Do some <ACTIVITY>.")                  \
  T(startMorningHabitTitleText, "activityInfo", "startMorningHabitTitleText",                         \
    "Good Morning! It\u2019s time to quorvel. Here are the habits you need to accomplish before you " \
    "can use your computer.")                                                                         \
  T(startEveningHabitTitleText, "activityInfo", "startEveningHabitTitleText",                         \
    "Good Evening! It\u2019s time to quorvel. Here are the habits you need to accomplish before you " \
    "can leave for the day.")                                                                         \
  T(emailID, "common", "emailId", build_settings::kSupportEmail)                                      \
  T(appName, "common", "appName", "Quorvel")                                                          \
  T(buttonCancelText, "common", "buttonCancelText", "Cancel")                                         \
  T(buttonOkText, "common", "buttonOkText", "OK")                                                     \
  T(unlockMachineButtonText, "common", "unlockMachineButtonText", "Unlock the machine")               \
  T(buttonStatusStateFocusText, "common", "buttonStatusStateFocusText", "FOCUS")                      \
  T(buttonStatusStateOffText, "common", "buttonStatusStateOffText", "OFF")                            \
  T(buttonStatusStateCallText, "common", "buttonStatusStateCallText", "CALL")

#define QV_PROGRAM_STATE(X)   \
  QV_STATE_SCREEN(X)          \
  QV_STATE_ROUTINE_MODEL(X)   \
  QV_STATE_ROUTINE_RUNTIME(X) \
  QV_STATE_FOCUS(X)           \
  QV_STATE_FLAGS(X)           \
  QV_STATE_HANDLES(X)

}  // namespace app
