#pragma once
// A focus block under the screens: its life from the start to its row, and what it holds the
// desktop to while it runs. One per program instance (focusBlock()); the start screen, the
// Pomodoro window, the abort and completion screens and the application object's focus
// operations all go through it. Main queue, but for the timers' own threads, whose firings only
// post their work to the main queue.
//
// Promises:
//  - start() of an index outside the focus types starts nothing. Otherwise a block whose completion
//    questions still wait gets its row and its window closed first; then the times, the type on
//    (the Pomodoro path switches every other type off), the status button's focus look, the length
//    timer (none for a meeting block, whose planned length is 0), the enforcement; the list is
//    saved and the intention kept.
//  - A length timer fires once and ends only the block it was armed for: an abort, another end or
//    a new start in between stops it, also when its firing is already on the main queue.
//  - Every end keeps the whole seconds since the start, clears the planned end, stops the timers
//    and switches every type off; the start time stays for the row.
//  - Every "focus block" and "focus mode abort" row is built by blockRow(): the measured duration
//    and the local start time, with what the caller adds.
//  - Nothing of a block is lost to the night or a relaunch. recordWaitingAnswers() writes the row
//    of a finished block whose questions still wait (the answers as typed so far) and closes its
//    window. handOverForRelaunch() does the same and stores a running block under
//    kUserdefaultsRunningFocusBlock (on disk before it returns; where that fails, the block's row
//    is written instead, with the time done so far). resumeAfterRelaunch() takes the stored block
//    once: it goes on with its start, its planned end (its length timer armed for what is left,
//    at once when nothing is), its intention and its Pomodoro or meeting mark; when its type is
//    gone, its row is written with the time done up to the relaunch.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/focus/browser_tab_checks.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "platform/os/date.h"
#include "platform/os/host.h"
#include "platform/os/main_queue_timer.h"

namespace app {

// Where a block is started from; what differs between them is told at FocusBlock::start.
enum class FocusStartPath { startScreen, pomodoro, meeting };

inline constexpr const char* kFocusLengthTimerLabel = "focusLength";
inline constexpr const char* kAllowedAppsTimerLabel = "allowedAppsCheck";

class FocusBlock {
 public:
  FocusBlock() = default;
  FocusBlock(const FocusBlock&) = delete;
  FocusBlock& operator=(const FocusBlock&) = delete;

  // --- the block's life
  void start(int64_t index, int64_t minutes, const std::string& intention, FocusStartPath path);
  // Arms the one-shot length timer, replacing the last one: `hour` hours when
  // given, else `minute` minutes, else an hour; the planned length is `minute` (0 when none).
  void setFocusModeTimer(std::optional<int64_t> hour, std::optional<int64_t> minute);
  // Ends the running block: the length timer (false), the meeting's end (false) and the shut-off
  // (true). A meeting block writes its meeting row; otherwise false shows the completion window,
  // true writes the shut-off row.
  void finish(bool fromShutOff);
  // Ends the running block for the abort screen: no row, no completion window.
  void abort();
  // The block just started is a meeting's, held by `application`; it ends with the call.
  void markMeeting(const std::string& application);
  // The application of the meeting that started the running block; nullopt for any other block.
  std::optional<std::string> meetingApplication() const;

  // --- across the night and a relaunch
  void recordWaitingAnswers();
  // Before this program relaunches itself; the next instance's start-up resumes the block.
  void handOverForRelaunch();
  void resumeAfterRelaunch();

  // The row of the last block with its measured duration and start; the caller fills the rest.
  StatisticsRow blockRow(const char* logType, const std::string& activity) const;
  // The "Meeting using {...}" of a meeting block's rows.
  static std::string meetingWork(const std::string& application);

  // --- what the running block enforces
  // Rebuild the allow lists and their allow-everything flags from the running type.
  void fillAllowUrlArray();
  void fillAllowAppArray();
  // Every second while a block runs (timerCheckAllowedApps): a disallowed application in front is
  // hidden and named once in a notification.
  void checkAllowedApp();
  // The block's one notification for a hidden application.
  void showFocusAppBlockNotification(const std::string& blockedName);

  // The block's times and length.
  os::MainQueueTimer timerForFocusMode{kFocusLengthTimerLabel};
  std::optional<os::Date> startFocusModeTime;
  std::optional<os::Date> endFocusModeTime;
  FocusModeTimeType isFocusTimeType = FocusModeTimeType::_NONE_;
  int64_t focusModeActualDurationPerformed = 0;
  int64_t focusModeMinutesToPerform = 0;

  // The allow lists, the applications already named in a notification, and the checks.
  bool isAllowedAllAppsInFocus = false;
  bool isAllowedAllUrlsInFocus = false;
  std::vector<std::string> allowUrl{""};
  std::vector<std::string> allowAppsPath{""};
  std::vector<std::string> arrNotificationShownForApps{""};
  // The allowed sites' check (started by the front application's change) and the applications'.
  os::MainQueueTimer timerAllowUrl{kAllowUrlTimerLabel, os::MainQueueTimer::Runs::onMainRunLoop};
  os::MainQueueTimer timerCheckAllowedApps{kAllowedAppsTimerLabel};

  // A meeting block and its application.
  bool isAutoMeetingsModeStarted = false;
  std::string appUsedInAutoMeetingFocusMode;

 private:
  // The type at `at` on from `started` until `plannedEnd` (none for a meeting block), its length
  // timer armed for `lengthSeconds`; then the enforcement.
  void begin(size_t at, FocusStartPath path, os::Date started, std::optional<os::Date> plannedEnd,
             int64_t minutes, double lengthSeconds, const std::string& intention);
  void armLengthTimer(double seconds);
  // Begins the enforcement of a block whose type is on and whose times are set.
  void focusModeStartted();
  // What every end does before its own steps; returns the running type's name.
  std::string endRunningBlock(os::Date now);
  void forgetMeeting();
};

// The front application and its key; none when the workspace cannot tell, and then nothing is
// blocked. A window without a desktop entry is judged by its program name.
struct FrontApplication {
  os::RunningApplication application;
  std::string key;
};
std::optional<FrontApplication> frontApplication();

// This program instance's block (made on first use; a relaunch starts a fresh one).
FocusBlock& focusBlock();

}  // namespace app
