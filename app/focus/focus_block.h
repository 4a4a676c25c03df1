#pragma once
// A focus block under the screens: its life from the start to its row, and what it allows while
// it runs. One per program instance (focusBlock(), which the storyboard makes
// with the focus screens' windows); the start screen, the Pomodoro window, the abort and
// completion screens and the application object's focus operations all go through it. It owns
// its state and its length timer; what it asks of the windows is the FocusBlockWindows it is
// made with. Main queue, but for the timer's own thread, whose firing only posts its work to the
// main queue.
//
// Promises:
//  - start() of an index outside the focus types, or while the blocking window covers the screen,
//    starts nothing. Otherwise a block whose completion questions still wait gets its row (as
//    typed so far) and its window closed first; then the times, the type on (the Pomodoro path
//    switches every other type off), the status button's focus look, the length
//    timer (none for a meeting block, whose planned length is 0), the enforcement; the list is
//    saved and the intention kept.
//  - A length timer fires once and ends only the block it was armed for: an abort, another end or
//    a new start in between stops it, also when its firing is already on the main queue.
//  - A block's duration is the time the machine was awake while it ran (the monotonic clock of
//    its boot), in whole seconds, never negative and never past its plan; a moved wall clock
//    changes neither it nor when the block ends. Its planned end is kept in real time (the
//    boot-time clock): at a wake after it the block ends (machineWoke()), before it the length
//    timer, which counts awake time only, is armed for what is really left.
//  - Every end keeps that duration, clears the planned end, stops the timers and switches every
//    type off; the start time stays for the row.
//  - Every "focus block" and "focus mode abort" row is built by blockRow(): the measured duration
//    and the local start time, with what the caller adds.
//  - Nothing of a block is lost to the night or a relaunch. recordWaitingAnswers() writes the row
//    of a finished block whose questions still wait (the answers as typed so far) and closes its
//    window. handOverForRelaunch() does the same and stores a running block under
//    kUserdefaultsRunningFocusBlock (on disk before it returns; where that fails, the block's row
//    is written instead, with the time done so far). resumeAfterRelaunch() takes the stored block
//    once. A hand-over belongs to the relaunch that follows it: in the same boot, within
//    kHandOverSeconds of real time, the block goes on with its start, its planned end (its length
//    timer armed for what is left, at once when nothing is), its intention and its Pomodoro or
//    meeting mark. Otherwise (a reboot or a long wait came between, or its type is gone) its row
//    is written with the time it ran up to the hand-over, and nothing resumes. A record whose
//    times contradict each other, or any of whose numbers is not finite or negative, is dropped
//    as unreadable: no row, nothing on.
//  - What a block enforces is app/focus/enforcement's: the block tells it its allow lists at its
//    start and at each change of them, and its start and every end.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
// The longest block the start screen can start (12 hours 59 minutes).
inline constexpr int64_t kLongestBlockMinutes = 12 * 60 + 59;
// How long after its hand-over a relaunch may come and still go on with the block.
inline constexpr double kHandOverSeconds = 120;

// The windows a block opens and closes, which the focus screens implement (focus_windows.h).
class FocusBlockWindows {
 public:
  virtual ~FocusBlockWindows() = default;
  // While the last block's completion window shows: its row with the answers as typed (the
  // planned minutes and the type where nothing is), and the window closed.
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
  // Whatever ends the program (Quit, a signal, a log-out): the waiting answers as typed and the
  // running block's row of the time done, unless it was handed over to a relaunch. Once.
  void programEnds();
  void resumeAfterRelaunch();
  // The machine has woken: a timed block whose planned end has passed ends now, one still
  // running ends at its planned end.
  void machineWoke();

  // The row of the last block with its measured duration and start; the caller fills the rest.
  StatisticsRow blockRow(const char* logType, const std::string& activity) const;
  // The "Meeting using {...}" of a meeting block's rows.
  static std::string meetingWork(const std::string& application);

  // --- what the running block allows
  // Rebuild the allow lists and their allow-everything flags from the running type, and tell the
  // enforcement.
  void fillAllowUrlArray();
  void fillAllowAppArray();
  // The program ends: the length timer does not outlive it.
  void stopTimers();

 private:
  // The type at `at` on from `started` until `plannedEnd` (none for a meeting block), its length
  // timer armed for `lengthSeconds`; then the enforcement.
  struct Started {
    os::Date wall;
    double awake = 0;      // os::Clock::monotonic()
    double sinceBoot = 0;  // os::Clock::sinceBoot()
  };
  void begin(size_t at, FocusStartPath path, const Started& started, std::optional<os::Date> plannedEnd,
             int64_t minutes, double lengthSeconds, const std::string& intention);
  void armLengthTimer(double seconds);
  // Begins the enforcement of a block whose type is on and whose times are set.
  void focusModeStartted();
  // What every end does before its own steps; returns the running type's name.
  std::string endRunningBlock();
  void forgetMeeting();
  void tellAllowance();

  // The planned length in seconds of a timed block; 0 for a meeting block (no bound).
  double plannedSeconds() const;
  // What the running block has done: its awake time within its plan.
  double awakeSecondsDone() const;

  FocusBlockWindows* windows_;
  State state_;
  // The running or last block's start on the machine's own clocks.
  std::optional<double> startAwake_;
  double startSinceBoot_ = 0;
  // The running block is the relaunch's now.
  bool handedOver_ = false;
  // A meeting block and its application.
  bool isAutoMeetingsModeStarted_ = false;
  std::string appUsedInAutoMeetingFocusMode_;
  os::MainQueueTimer timerForFocusMode_{kFocusLengthTimerLabel};
};

// This program instance's block: made on first use by the storyboard (app/main_storyboard.cpp),
// with the focus screens' windows; a relaunch starts a fresh one.
FocusBlock& focusBlock();

}  // namespace app
