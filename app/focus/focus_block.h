#pragma once
// A focus block under the screens: its life from the start to its row, and what it holds the
// desktop to while it runs. One per program instance (focusBlock(), which the storyboard makes
// with the focus screens' windows); the start screen, the Pomodoro window, the abort and
// completion screens and the application object's focus operations all go through it. It owns
// its state and its three timers; what it asks of the windows is the FocusBlockWindows it is
// made with. Main queue, but for the timers' own threads, whose firings only post their work to
// the main queue.
//
// Promises:
//  - start() of an index outside the focus types, or while the blocking window covers the screen,
//    starts nothing. Otherwise a block whose completion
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
//  - The block's site check runs only while the block does: an activation starts it where the
//    decision asks, and a tick that finds no block, or no browser in front, stops it, as a
//    disallowed application in front and every end do.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/focus/app_blocking.h"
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

// The windows a block opens and closes, which the focus screens implement (focus_windows.h).
class FocusBlockWindows {
 public:
  virtual ~FocusBlockWindows() = default;
  // While the last block's completion window shows: its row with the questions unanswered, and the
  // window closed.
  virtual void recordUnansweredBlock() = 0;
  // The same, but with the answers as typed when either holds text.
  virtual void recordAnswersAsTyped() = 0;
  // The completion window for the block of the type `name` that has just ended, in front.
  virtual void showCompletion(const std::string& name) = 0;
  // The Pomodoro window closed, when it shows.
  virtual void closePomodoro() = 0;
};

class FocusBlock {
 public:
  // What the running or the last block holds, for the screens, the status menu and the rows to
  // read; only the block's own operations change it.
  struct State {
    std::optional<os::Date> startFocusModeTime;
    std::optional<os::Date> endFocusModeTime;
    FocusModeTimeType isFocusTimeType = FocusModeTimeType::_NONE_;
    int64_t focusModeActualDurationPerformed = 0;
    int64_t focusModeMinutesToPerform = 0;
    // The allow lists of the running type, and whether it allows everything.
    bool isAllowedAllAppsInFocus = false;
    bool isAllowedAllUrlsInFocus = false;
    std::vector<std::string> allowUrl{""};
    std::vector<std::string> allowAppsPath{""};
  };

  // Without windows (null) the block opens and closes none.
  explicit FocusBlock(FocusBlockWindows* windows = nullptr) : windows_(windows) {}
  FocusBlock(const FocusBlock&) = delete;
  FocusBlock& operator=(const FocusBlock&) = delete;

  const State& state() const { return state_; }
  // The end a block timed until a time shows; nullopt for a meeting block and between blocks.
  std::optional<os::Date> untilTime() const;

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
  // What lets an application be in front now: the block's allow lists with the running habit's or
  // activity's applications.
  Allowances allowances(std::vector<std::string> routineAllowApps,
                        std::vector<os::InstalledApplication> installed) const;
  // The block's part of an activation's decision for `front`: its one notification, and its site
  // check stopped or started.
  void frontApplicationDecided(const FrontApplicationDecision& decision, const os::RunningApplication& front);
  // One tick of the site check: the front tab of a browser in front held to the block's allowed
  // sites (a disallowed one goes to the block page).
  void checkInBackground();
  // The program ends: none of the block's timers outlives it.
  void stopTimers();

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
  // Every second while a block runs: a disallowed application in front is hidden and named once
  // in a notification.
  void checkAllowedApp();
  void showFocusAppBlockNotification(const std::string& blockedName);

  FocusBlockWindows* windows_;
  State state_;
  // The applications already named in a notification during this block.
  std::vector<std::string> arrNotificationShownForApps_{""};
  // A meeting block and its application.
  bool isAutoMeetingsModeStarted_ = false;
  std::string appUsedInAutoMeetingFocusMode_;
  os::MainQueueTimer timerForFocusMode_{kFocusLengthTimerLabel};
  // The allowed sites' check (started by the front application's change) and the applications'.
  os::MainQueueTimer timerAllowUrl_{kAllowUrlTimerLabel, os::MainQueueTimer::Runs::onMainRunLoop};
  os::MainQueueTimer timerCheckAllowedApps_{kAllowedAppsTimerLabel};
};

// The front application and its key; none when the workspace cannot tell, and then nothing is
// blocked. A window without a desktop entry is judged by its program name.
struct FrontApplication {
  os::RunningApplication application;
  std::string key;
};
std::optional<FrontApplication> frontApplication();

// This program instance's block: made on first use by the storyboard (app/main_storyboard.cpp),
// with the focus screens' windows; a relaunch starts a fresh one.
FocusBlock& focusBlock();

}  // namespace app
