#pragma once
// The program-wide state: every module-level variable with its initial value, and the
// user-defaults keys. One ProgramState instance holds them all; the namespace-scope names are
// references into it, and resetProgramState() brings every one back to its initial value (a
// fresh program instance on the simulated machine starts from them again).
//
// Nearly everything is read and written on the main queue. Values a background thread needs are
// handed to it when the thread starts.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shared/records.h"
#include "platform/os/date.h"
#include "platform/os/runloop.h"
#include "platform/os/value.h"

namespace ui {
class Window;
}

namespace app {

class customBox;

enum class CURRENTSTATE {
  _NOTHING_ = 111,
  _MORNING_HABIT_,
  _EVENING_HABIT_,
  _ACTIVITY_,
  _SHUTOFFMAC_,
  _BREATHING_,
  _ABORT_,
  _FOCUS_SUMMARY_,
};
enum class ACTION { _READY_ = 11, _RUNNING_, _FINISHED_ };
enum class FocusModeTimeType { _END_TIME_ = 11, _SHUT_OFF_TIME_, _NONE_ };

// The case names, as the transcript shows them.
const char* caseName(CURRENTSTATE s);
const char* caseName(ACTION a);
const char* caseName(FocusModeTimeType t);

// A focus type: "name", "color", "appsArray", "urlsArray", "isOn", "isAllowedAllApps",
// "isAllowedAllUrls" and the optional markers "isDefault" and "isMeetings".
using focusTypeEntry = os::Value::Dict;
// Whether the entry's `key` holds the Boolean true (missing or of another kind: false).
bool isTrueIn(const focusTypeEntry& entry, const char* key);
// The entry's "name" when it is a text, else nullptr.
const std::string* focusTypeName(const focusTypeEntry& entry);

struct ProgramState {
  // Screen state and indices.
  CURRENTSTATE currentState = CURRENTSTATE::_NOTHING_;
  CURRENTSTATE lastCurrentState = CURRENTSTATE::_NOTHING_;
  ACTION currentAction = ACTION::_READY_;
  ACTION lastCurrentAction = ACTION::_READY_;
  FocusModeTimeType isFocusTimeType = FocusModeTimeType::_NONE_;
  int64_t currentHabitIndex = -1;
  int64_t currentActivityIndex = -1;

  // Routine model, from the settings document.
  std::vector<habit> arrAllMorningHabits;
  std::vector<habit> arrAllEveningHabits;
  std::vector<breakActivity> arrAllbreakActivities;
  int64_t breakAfterMinutes = 0;
  std::optional<Time> startTime;
  std::optional<Time> shutOffTime;

  // Routine runtime.
  std::vector<breakActivity> arrActivitiesIncludeInEveryBreak;
  std::vector<breakActivity> arrActivitiesExcludeInEveryBreak;
  bool isAnyMandatoryActivityIncluded = false;
  bool isMandatoryActivityGoing = false;
  std::optional<habit> currentHabitPlaying;
  std::optional<breakActivity> currentActivityPlaying;
  std::optional<habit> introActivity;
  std::optional<os::Date> lastActivityPerformedTime;
  std::map<std::string, activityChoice> lastShownRandomChoiceDic;
  bool isPromptToRememberHabitShowedInLastHabit = false;
  std::vector<std::string> newGifsNamesArray{"mascot_stretch", "mascot_walk", "mascot_breathe", "mascot_water",
                                             "mascot_dance"};

  // Focus runtime.
  std::vector<focusTypeEntry> arrFocusType;
  bool isAllowedAllAppsInFocus = false;
  bool isAllowedAllUrlsInFocus = false;
  std::string whatToAchieveInFocusBlock;
  os::TimerRef timerForFocusMode;
  std::optional<os::Date> startFocusModeTime;
  std::optional<os::Date> endFocusModeTime;
  int64_t focusModeActualDurationPerformed = 0;
  int64_t focusModeMinutesToPerform = 0;
  bool isFocusModeStartedFromPomodoroMode = false;
  bool focusModeStartWindowLodded = false;
  bool isDiscourageDefaultFocusVcVisible = false;
  bool isPomodoroWindowLodded = false;
  std::vector<std::string> arrBlockedUrls;

  // Application flags.
  bool isAppEnable = true;
  bool isHabitAlreadyShowed = true;
  bool isFirstRun = false;
  bool isMainWindowLodded = false;
  bool isOfficeModeEnabled = false;
  bool kIsReducedMotion = false;
  bool isPromptToRememberHabit = true;
  bool isGettingSchema = false;

  // Handles, files and names.
  uint32_t assertionIDDisableSleep = 0;
  std::vector<std::shared_ptr<ui::Window>> arrWindows;
  // The box last highlighted under the pointer (only customBox uses it).
  std::weak_ptr<customBox> currentHoverBox;
  nlohmann::json configjson = nlohmann::json::object();
  std::optional<std::string> DebugLogsURL;   // a file path
  std::optional<std::string> quantityCsvURL; // a file path
  std::optional<std::string> blockURL;       // a file path
  std::string blockWebUrlString;

  // Interface texts, replaced from the interface-text document.
  std::string startActivityButtonText = "Start <TIME> <NAME>";
  std::string activityFinishedText = "<ACTIVITY> finished!\u2705";
  std::string lastActivityFinishedText = "<ACTIVITY> finished!\u2705 You\u2019ve earned your quorvel. \U0001F4AA";
  std::string startBreakActivityTitleText =
      "It\u2019s time for a break. Do <TIME> of <ACTIVITY> to earn more quorvel.";
  std::string doSomeActivityText = "Do some <ACTIVITY>.";
  std::string startMorningHabitTitleText =
      "Good Morning! It\u2019s time to quorvel. Here are the habits you need to accomplish before you can use your "
      "computer.";
  std::string startEveningHabitTitleText =
      "Good Evening! It\u2019s time to quorvel. Here are the habits you need to accomplish before you can leave for "
      "the day.";
  std::string emailID;  // the built-in support address (a build setting), set by resetProgramState()
  std::string appName = "Quorvel";
  std::string buttonCancelText = "Cancel";
  std::string buttonOkText = "OK";
  std::string unlockMachineButtonText = "Unlock the machine";
  std::string webhookUrl;  // the built-in web-hook address (a build setting), set by resetProgramState()
  std::string buttonStatusStateFocusText = "FOCUS";
  std::string buttonStatusStateOffText = "OFF";
  std::string buttonStatusStateCallText = "CALL";
};

ProgramState& programState();
// Every variable back to its initial value.
void resetProgramState();

// The bundle's name and identifier ("" when there is none), read from the host on first use.
const std::string& selfAppName();
const std::string& mainAppBundelId();

// User-defaults keys: each stored under its own name, except the last-habit date.
inline constexpr const char* kUserdefaultsSelectedJson = "kUserdefaultsSelectedJson";
inline constexpr const char* kUserdefaultsIsAppEnabled = "kUserdefaultsIsAppEnabled";
inline constexpr const char* kUserdefaults4HourReActivateTime = "kUserdefaults4HourReActivateTime";
inline constexpr const char* kUserdefaultsShowPomodoroView = "kUserdefaultsShowPomodoroView";
inline constexpr const char* kUserdefaultsFirstRun = "kUserdefaultsFirstRun";
inline constexpr const char* kUserdefaultsFirstRunDate = "kUserdefaultsFirstRunDate";
inline constexpr const char* kUserdefaultsLastHabitShowDate = "UserdefaultsLastHabitShowDate";
inline constexpr const char* kUserdefaultsShutdownAborted = "kUserdefaultsShutdownAborted";
inline constexpr const char* kUserdefaultsEveningHabitsShowedTillDate = "kUserdefaultsEveningHabitsShowedTillDate";
inline constexpr const char* kUserdefaultsFocusSummaryShowedTillDate = "kUserdefaultsFocusSummaryShowedTillDate";
inline constexpr const char* kUserdefaultsOfficeModeEnabled = "kUserdefaultsOfficeModeEnabled";
inline constexpr const char* kUserdefaultsReducedMotion = "kUserdefaultsReducedMotion";
inline constexpr const char* kUserdefaultsPromptToRememberHabit = "kUserdefaultsPromptToRememberHabit";
inline constexpr const char* kUserdefaultsPomodoroModeEnabled = "kUserdefaultsPomodoroModeEnabled";
inline constexpr const char* kUserdefaultsSelectedFolder = "kUserdefaultsSelectedFolder";
inline constexpr const char* kUserdefaultsArrFocusTypes = "kUserdefaultsArrFocusTypes";
inline constexpr const char* kUserdefaultsArrBlockedUrls = "kUserdefaultsArrBlockedUrls";
inline constexpr const char* kUserdefaultsAppPassword = "kUserdefaultsAppPassword";
inline constexpr const char* kUserdefaults24HoursClearPasswordTime = "kUserdefaults24HoursClearPasswordTime";

// The module-level names, bound once to the one ProgramState.
#define QV_STATE(type, name) inline type& name = programState().name;
QV_STATE(CURRENTSTATE, currentState)
QV_STATE(CURRENTSTATE, lastCurrentState)
QV_STATE(ACTION, currentAction)
QV_STATE(ACTION, lastCurrentAction)
QV_STATE(FocusModeTimeType, isFocusTimeType)
QV_STATE(int64_t, currentHabitIndex)
QV_STATE(int64_t, currentActivityIndex)
QV_STATE(std::vector<habit>, arrAllMorningHabits)
QV_STATE(std::vector<habit>, arrAllEveningHabits)
QV_STATE(std::vector<breakActivity>, arrAllbreakActivities)
QV_STATE(int64_t, breakAfterMinutes)
QV_STATE(std::optional<Time>, startTime)
QV_STATE(std::optional<Time>, shutOffTime)
QV_STATE(std::vector<breakActivity>, arrActivitiesIncludeInEveryBreak)
QV_STATE(std::vector<breakActivity>, arrActivitiesExcludeInEveryBreak)
QV_STATE(bool, isAnyMandatoryActivityIncluded)
QV_STATE(bool, isMandatoryActivityGoing)
QV_STATE(std::optional<habit>, currentHabitPlaying)
QV_STATE(std::optional<breakActivity>, currentActivityPlaying)
QV_STATE(std::optional<habit>, introActivity)
QV_STATE(std::optional<os::Date>, lastActivityPerformedTime)
using RandomChoiceMap = std::map<std::string, activityChoice>;
QV_STATE(RandomChoiceMap, lastShownRandomChoiceDic)
QV_STATE(bool, isPromptToRememberHabitShowedInLastHabit)
QV_STATE(std::vector<std::string>, newGifsNamesArray)
QV_STATE(std::vector<focusTypeEntry>, arrFocusType)
QV_STATE(bool, isAllowedAllAppsInFocus)
QV_STATE(bool, isAllowedAllUrlsInFocus)
QV_STATE(std::string, whatToAchieveInFocusBlock)
QV_STATE(os::TimerRef, timerForFocusMode)
QV_STATE(std::optional<os::Date>, startFocusModeTime)
QV_STATE(std::optional<os::Date>, endFocusModeTime)
QV_STATE(int64_t, focusModeActualDurationPerformed)
QV_STATE(int64_t, focusModeMinutesToPerform)
QV_STATE(bool, isFocusModeStartedFromPomodoroMode)
QV_STATE(bool, focusModeStartWindowLodded)
QV_STATE(bool, isDiscourageDefaultFocusVcVisible)
QV_STATE(bool, isPomodoroWindowLodded)
QV_STATE(std::vector<std::string>, arrBlockedUrls)
QV_STATE(bool, isAppEnable)
QV_STATE(bool, isHabitAlreadyShowed)
QV_STATE(bool, isFirstRun)
QV_STATE(bool, isMainWindowLodded)
QV_STATE(bool, isOfficeModeEnabled)
QV_STATE(bool, kIsReducedMotion)
QV_STATE(bool, isPromptToRememberHabit)
QV_STATE(bool, isGettingSchema)
QV_STATE(uint32_t, assertionIDDisableSleep)
using WindowList = std::vector<std::shared_ptr<ui::Window>>;
QV_STATE(WindowList, arrWindows)
using HoverBoxRef = std::weak_ptr<customBox>;
QV_STATE(HoverBoxRef, currentHoverBox)
QV_STATE(nlohmann::json, configjson)
QV_STATE(std::optional<std::string>, DebugLogsURL)
QV_STATE(std::optional<std::string>, quantityCsvURL)
QV_STATE(std::optional<std::string>, blockURL)
QV_STATE(std::string, blockWebUrlString)
QV_STATE(std::string, startActivityButtonText)
QV_STATE(std::string, activityFinishedText)
QV_STATE(std::string, lastActivityFinishedText)
QV_STATE(std::string, startBreakActivityTitleText)
QV_STATE(std::string, doSomeActivityText)
QV_STATE(std::string, startMorningHabitTitleText)
QV_STATE(std::string, startEveningHabitTitleText)
QV_STATE(std::string, emailID)
QV_STATE(std::string, appName)
QV_STATE(std::string, buttonCancelText)
QV_STATE(std::string, buttonOkText)
QV_STATE(std::string, unlockMachineButtonText)
QV_STATE(std::string, webhookUrl)
QV_STATE(std::string, buttonStatusStateFocusText)
QV_STATE(std::string, buttonStatusStateOffText)
QV_STATE(std::string, buttonStatusStateCallText)
#undef QV_STATE

}  // namespace app
