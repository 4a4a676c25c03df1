/*
 * Runs a focus block from its start to its statistics row, also across a relaunch of the program.
 * start and resumeAfterRelaunch both lead to begin, which sets the shared state, arms the length
 * timer and passes the allowed apps and addresses to the enforcement. finish and abort both go
 * through endRunningBlock, which works out the time done before it clears the state. Two clock
 * readings from the start are kept beside the wall time: monotonic() measures the work done, and
 * sinceBoot() decides when the planned end is due, so a changed wall clock affects neither.
 */
#include "app/focus/focus_block.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/focus/browser_tab_checks.h"
#include "app/focus/enforcement.h"
#include "app/focus/focus_types.h"
#include "app/focus/handed_block.h"
#include "app/routine/mainWindowController.h"
#include "app/shared/debug_log.h"
#include "app/shared/local_time_text.h"
#include "app/shared/time_of_day.h"
#include "platform/os/calendar.h"
#include "platform/os/runloop.h"

namespace app {

namespace {

os::Date now() { return os::Host::current().clock().now(); }
os::Clock& clock() { return os::Host::current().clock(); }

using AllowAll = bool (focusTypeEntry::*)() const;
using AllowList = std::optional<std::vector<std::string>> focusTypeEntry::*;

// Clears both results before it looks for a running type, so without one nothing is allowed. A
// type that has no list counts as one with an empty list.
void fillAllowList(bool& allowAll, std::vector<std::string>& list, AllowAll flag, AllowList items) {
  allowAll = false;
  list.clear();
  std::optional<size_t> running = runningFocusTypeIndex();
  if (!running) return;
  const focusTypeEntry& type = arrFocusType[*running];
  allowAll = (type.*flag)();
  list = (type.*items).value_or(std::vector<std::string>{});
}

}  // namespace

// A planned end that strays further than this from the real one was moved by a change of the
// wall clock.
constexpr double kEndStraySeconds = 1;

// No value for a block without a planned end, such as a meeting. Take 25 minutes started at 10:00,
// with the wall clock put an hour ahead after 10 minutes: 900 seconds are left at 11:10, which
// gives 11:25, far from the stored 10:25, so 11:25 is returned. Within the tolerance the stored
// end is returned, so the time shown does not flicker.
std::optional<os::Date> FocusBlock::untilTime() const {
  if (state_.isFocusTimeType != FocusModeTimeType::_END_TIME_ || !state_.endFocusModeTime)
    return std::nullopt;
  if (!startAwake_ || !(plannedSeconds() > 0)) return state_.endFocusModeTime;
  // The end is kept in real time: after a moved clock it shows where the clock now puts it.
  const os::Date real = now().adding(std::max(0.0, startSinceBoot_ + plannedSeconds() - clock().sinceBoot()));
  if (std::abs(real.since(*state_.endFocusModeTime)) <= kEndStraySeconds) return state_.endFocusModeTime;
  return real;
}

double FocusBlock::plannedSeconds() const {
  return static_cast<double>(state_.focusModeMinutesToPerform) * 60.0;
}

// Capped at the plan, so a timer that fires after 1503 seconds of a 1500 second block still counts
// 1500. A meeting has a plan of zero and is counted without a cap.
double FocusBlock::awakeSecondsDone() const {
  if (!startAwake_) return 0;
  const double done = std::max(0.0, clock().monotonic() - *startAwake_);
  return plannedSeconds() > 0 ? std::min(done, plannedSeconds()) : done;
}

void FocusBlock::start(int64_t index, int64_t minutes, const std::string& intention, FocusStartPath path) {
  if (index < 0 || static_cast<size_t>(index) >= arrFocusType.size()) return;
  // What a cover (the routines, a break, the night) keeps from the user starts nothing under it.
  if (isBlockingWindowVisible()) {
    addLog("Focus mode not started: a covering screen is up");
    return;
  }
  const auto at = static_cast<size_t>(index);
  // A block whose completion questions wait: its row as answered so far, and its window closed.
  recordWaitingAnswers();

  // The clocks are read together once, so the start, the planned end and the time done all count
  // from the same moment.
  const Started started{now(), clock().monotonic(), clock().sinceBoot()};
  const double length = static_cast<double>(minutes) * 60.0;
  if (path == FocusStartPath::meeting) {
    begin(at, path, started, std::nullopt, 0, 0, intention);
  } else {
    begin(at, path, started, started.wall.adding(length), minutes, length, intention);
  }
}

// The length to run is passed apart from the minutes because a resumed block has only part of its
// plan left, while the cap and the planned end still need the whole. The type must be switched on
// before focusModeStartted, which looks up the running type to fill the allowance.
void FocusBlock::begin(size_t at, FocusStartPath path, const Started& started,
                       std::optional<os::Date> plannedEnd, int64_t minutes, double lengthSeconds,
                       const std::string& intention) {
  const bool meeting = path == FocusStartPath::meeting;
  state_.startFocusModeTime = started.wall;
  handedOver_ = false;
  startAwake_ = started.awake;
  startSinceBoot_ = started.sinceBoot;
  state_.endFocusModeTime = plannedEnd;
  for (size_t i = 0; i < arrFocusType.size(); ++i) {
    if (i == at) {
      arrFocusType[i].isOn = true;
    } else if (path == FocusStartPath::pomodoro) {
      arrFocusType[i].isOn = false;
    }
  }
  if (Shell* application = shell()) application->setStatusButtonFocusStyle(arrFocusType[at]);
  // A meeting arms no timer of its own, so one left from an earlier block would end it.
  timerForFocusMode_.stop();
  state_.isFocusTimeType = FocusModeTimeType::_END_TIME_;
  if (meeting) {
    state_.focusModeMinutesToPerform = 0;
  } else {
    state_.focusModeMinutesToPerform = minutes;
    armLengthTimer(lengthSeconds);
  }
  isFocusModeStartedFromPomodoroMode = path == FocusStartPath::pomodoro;
  focusModeStartted();
  saveFocusTypes();
  whatToAchieveInFocusBlock = intention;
  if (Shell* application = shell()) application->focusTabFollowsRunningState(true);
}

void FocusBlock::armLengthTimer(double seconds) {
  timerForFocusMode_.start(seconds, false, [this] {
    if (shell()) finish(false);
  });
}

// Clears the meeting mark, so markMeeting has to come after begin, as in resumeAfterRelaunch. Both
// allow lists are filled before blockStarted, so the enforcement starts with this block's rules.
void FocusBlock::focusModeStartted() {
  isAutoMeetingsModeStarted_ = false;
  addLog("focus mode Started until - " + (state_.endFocusModeTime
                                              ? os::DateFormatter("hh:mm a").string(*state_.endFocusModeTime)
                                              : std::string()));
  fillAllowUrlArray();
  fillAllowAppArray();
  enforcement().blockStarted();
  if (windows_) windows_->closePomodoro();
}

void FocusBlock::fillAllowUrlArray() {
  fillAllowList(state_.isAllowedAllUrlsInFocus, state_.allowUrl, &focusTypeEntry::allowsAllUrls,
                &focusTypeEntry::urlsArray);
  tellAllowance();
}

void FocusBlock::fillAllowAppArray() {
  fillAllowList(state_.isAllowedAllAppsInFocus, state_.allowAppsPath, &focusTypeEntry::allowsAllApps,
                &focusTypeEntry::appsArray);
  tellAllowance();
}

void FocusBlock::tellAllowance() {
  enforcement().blockAllows({.isAllowedAllAppsInFocus = state_.isAllowedAllAppsInFocus,
                             .isAllowedAllUrlsInFocus = state_.isAllowedAllUrlsInFocus,
                             .allowAppsPath = state_.allowAppsPath,
                             .allowUrl = state_.allowUrl,
                             .endTimeText = [this] {
                               // Worked out at each call, so the text follows untilTime when the
                               // wall clock moves. It uses this object, which must live as long as
                               // the function may be called.
                               return focusModeEndTimeText(state_.isFocusTimeType, untilTime(), shutOffTime,
                                                           now());
                             }});
}

// endRunningBlock comes first because it stores the duration that blockRow reads. A meeting gets
// its row at once, with the application as the work done. Other blocks get theirs at once only on
// a shut-off; otherwise the completion window opens to ask about the block.
void FocusBlock::finish(bool fromShutOff) {
  addLog("focus mode finished");
  const std::string name = endRunningBlock();

  if (isAutoMeetingsModeStarted_) {
    StatisticsRow row = blockRow("focus block", name);
    row.workAchieved = meetingWork(appUsedInAutoMeetingFocusMode_);
    addEntryInCsv(row);
    return;
  }
  if (fromShutOff) {
    addEntryInCsv(blockRow("focus block", name));
  } else {
    // Takes copies of the window pointer and the name, so the queued call does not touch this
    // object.
    os::DispatchQueue::main().async([windows = windows_, name] {
      if (shell() && windows) windows->showCompletion(name);
    });
  }
  forgetMeeting();
}

// Ends the block without a row and without questions.
void FocusBlock::abort() {
  addLog("focus mode Aborted");
  endRunningBlock();
  forgetMeeting();
}

void FocusBlock::markMeeting(const std::string& application) {
  isAutoMeetingsModeStarted_ = true;
  appUsedInAutoMeetingFocusMode_ = application;
}

std::optional<std::string> FocusBlock::meetingApplication() const {
  if (!isAutoMeetingsModeStarted_) return std::nullopt;
  return appUsedInAutoMeetingFocusMode_;
}

void FocusBlock::forgetMeeting() {
  isAutoMeetingsModeStarted_ = false;
  appUsedInAutoMeetingFocusMode_.clear();
}

void FocusBlock::recordWaitingAnswers() {
  if (windows_) windows_->recordAnswersAsTyped();
}

void FocusBlock::handOverForRelaunch() {
  recordWaitingAnswers();
  std::optional<size_t> running = runningFocusTypeIndex();
  if (!running) return;
  const std::string name = runningFocusTypeName();
  const os::Date at = now();
  os::Value::Dict handed{{kHandedName, os::Value::string(name)},
                         {kHandedStart, os::Value::date(state_.startFocusModeTime.value_or(at))},
                         {kHandedMinutes, os::Value::integer(state_.focusModeMinutesToPerform)},
                         {kHandedIntention, os::Value::string(whatToAchieveInFocusBlock)},
                         {kHandedPomodoro, os::Value::boolean(isFocusModeStartedFromPomodoroMode)},
                         {kHandedAt, os::Value::date(at)}};
  if (state_.endFocusModeTime) handed[kHandedEnd] = os::Value::date(*state_.endFocusModeTime);
  if (isAutoMeetingsModeStarted_) handed[kHandedMeeting] = os::Value::string(appUsedInAutoMeetingFocusMode_);
  // The readings mean something only within the same boot, so they are stored only with its id.
  // Without them the next instance cannot go on with the block and writes its row instead.
  if (const std::string boot = clock().bootId(); !boot.empty() && startAwake_) {
    handed[kHandedBoot] = os::Value::string(boot);
    handed[kHandedStartAwake] = os::Value::real(*startAwake_);
    handed[kHandedStartSinceBoot] = os::Value::real(startSinceBoot_);
    handed[kHandedAtAwake] = os::Value::real(clock().monotonic());
    handed[kHandedAtSinceBoot] = os::Value::real(clock().sinceBoot());
  }
  std::string error;
  if (os::Host::current().defaults().setAndStore(kUserdefaultsRunningFocusBlock,
                                                 os::Value::dict(std::move(handed)), &error)) {
    addLog("focus block handed over to the relaunch: " + name);
    // Tells programEnds to leave the row to the next instance; otherwise the same block could be
    // counted twice.
    handedOver_ = true;
    return;
  }
  // Not kept for the next instance: its row now, with the time done so far.
  addLog("The running focus block could not be kept across the relaunch (" + error +
         "); its row is written.");
  finish(true);
}

void FocusBlock::resumeAfterRelaunch() {
  os::UserDefaults& defaults = os::Host::current().defaults();
  if (!defaults.has(kUserdefaultsRunningFocusBlock)) return;
  std::optional<os::Value::Dict> handedDict = defaults.dictionary(kUserdefaultsRunningFocusBlock);
  // Removed before it is read, so a hand-over is used once at most, even when it turns out
  // unreadable.
  defaults.remove(kUserdefaultsRunningFocusBlock);
  const os::Value handed = handedDict ? os::Value::dict(std::move(*handedDict)) : os::Value();
  std::optional<HandedBlock> b = readHandedBlock(handed, {.wall = now(),
                                                          .boot = clock().bootId(),
                                                          .awake = clock().monotonic(),
                                                          .sinceBoot = clock().sinceBoot()});
  if (!b) {
    addLog("The focus block handed over by the relaunch cannot be read; it is dropped.");
    return;
  }

  std::optional<size_t> at;
  for (size_t i = 0; i < arrFocusType.size() && !at; ++i)
    if (arrFocusType[i].name == b->name) at = i;
  // Only the relaunch that follows the hand-over goes on with the block.
  const bool followsIt = b->clocks && b->clocks->boot == clock().bootId() &&
                         clock().sinceBoot() >= b->clocks->handedSinceBoot &&
                         clock().sinceBoot() - b->clocks->handedSinceBoot <= kHandOverSeconds &&
                         clock().monotonic() >= b->clocks->handedAwake;
  if (!at || !followsIt || (!b->meeting && !b->plannedEnd)) {
    // What was done is kept as a row: the time it ran up to the hand-over, within its plan.
    addLog("The focus block handed over by the relaunch cannot go on; its row is written: " + b->name);
    // blockRow takes the start and the duration from the state, so both are put there first. No
    // block is started on this path.
    state_.startFocusModeTime = b->start;
    state_.focusModeActualDurationPerformed = handedSecondsDone(*b);
    StatisticsRow row = blockRow("focus block", b->name);
    if (b->meeting) row.workAchieved = meetingWork(*b->meeting);
    addEntryInCsv(row);
    return;
  }
  addLog("focus block goes on after the relaunch: " + b->name);
  // Keeps the first start and its clock readings, so the time done includes the part before the
  // relaunch.
  const Started started{b->start, b->clocks->startAwake, b->clocks->startSinceBoot};
  if (b->meeting) {
    begin(*at, FocusStartPath::meeting, started, std::nullopt, 0, 0, b->intention);
    markMeeting(*b->meeting);
    return;
  }
  // What is really left of the plan, whatever the wall clock did meanwhile.
  const double plan = static_cast<double>(b->minutes) * 60.0;
  // With a plan of 1500 seconds, a start at 1000 since boot and 1900 now, 600 are left. A plan
  // already over gives 0, and begin arms the timer with that.
  const double left = std::clamp(started.sinceBoot + plan - clock().sinceBoot(), 0.0, plan);
  begin(*at, b->pomodoro ? FocusStartPath::pomodoro : FocusStartPath::startScreen, started, b->plannedEnd,
        b->minutes, left, b->intention);
}

void FocusBlock::programEnds() {
  recordWaitingAnswers();
  if (handedOver_ || !runningFocusTypeIndex()) return;
  addLog("The program ends during a focus block; its row is written.");
  finish(true);
}

// A 25 minute block that started at 1000 since boot is due at 2500. Waking at 2200 sets the timer
// anew for 300 seconds; waking at 2600 ends the block, with the usual questions. Meetings have no
// planned length and are left alone.
void FocusBlock::machineWoke() {
  if (state_.isFocusTimeType != FocusModeTimeType::_END_TIME_ || !startAwake_ || !(plannedSeconds() > 0))
    return;
  const double left = startSinceBoot_ + plannedSeconds() - clock().sinceBoot();
  if (left > 0) return armLengthTimer(left);
  addLog("The focus block's planned end passed while the machine slept; it ends now.");
  finish(false);
}

// Reads the stored duration, so endRunningBlock or the resume must have set it before.
StatisticsRow FocusBlock::blockRow(const char* logType, const std::string& activity) const {
  return {.logType = logType,
          .activity = activity,
          .durationInSeconds = std::to_string(state_.focusModeActualDurationPerformed),
          .startTime = localTimeText(state_.startFocusModeTime.value_or(now()))};
}

std::string FocusBlock::meetingWork(const std::string& application) {
  return "Meeting using {" + application + "}";
}

std::string FocusBlock::endRunningBlock() {
  // A hand-over this instance outlived (its relaunch did not come) must not bring the block back.
  if (os::UserDefaults& defaults = os::Host::current().defaults();
      defaults.has(kUserdefaultsRunningFocusBlock))
    defaults.remove(kUserdefaultsRunningFocusBlock);
  state_.endFocusModeTime.reset();
  timerForFocusMode_.stop();
  // Part of a second is dropped: 1499.9 counts as 1499. The name on the next line has to be read
  // before the loop switches the types off, since it comes from the running one.
  state_.focusModeActualDurationPerformed = static_cast<int64_t>(std::trunc(awakeSecondsDone()));
  const std::string name = runningFocusTypeName();
  for (focusTypeEntry& entry : arrFocusType)
    if (entry.on()) entry.isOn = false;
  if (Shell* application = shell()) application->focusTabFollowsRunningState(false);
  os::DispatchQueue::main().async([] {
    if (Shell* application = shell()) application->setStatusButtonPlainStyle();
  });
  // From here untilTime gives no end and machineWoke does nothing, although the clock readings of
  // the start are still kept.
  state_.isFocusTimeType = FocusModeTimeType::_NONE_;
  enforcement().blockEnded();
  return name;
}

// Stops the timer only; the block still counts as running and no row is written.
void FocusBlock::stopTimers() { timerForFocusMode_.stop(); }

}  // namespace app
