/*
 * Runs the blocking window: it puts one screen at a time into containerView and moves the program
 * between breathing, routines, breaks, the focus summary and the shut-off screen. A transition
 * typically calls showScreen(), then the screen's own start or finished method, then enterState().
 * Entry methods call view() first and drop its result, so that loadView() has made the subviews
 * before they are used. currentHabitIndex and currentActivityIndex carry the place in a list
 * between calls and are set to -1 when the routine or break ends.
 */
#include "app/routine/ViewController.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/bind_action.h"
#include "app/controls/screen_layout.h"
#include "app/controls/view_extensions.h"
#include "app/routine/alternative_choice.h"
#include "app/routine/break_choice.h"
#include "app/routine/finished_step.h"
#include "app/routine/firstViewController.h"
#include "app/routine/logQuantityVc.h"
#include "app/routine/mainWindowController.h"
#include "app/routine/routine_runner.h"
#include "app/routine/thirdVc.h"
#include "app/routine/timerViewcontroller.h"
#include "app/shared/AVMonitor.h"
#include "app/shared/controllers.h"
#include "app/shared/debug_log.h"
#include "app/shared/interface_texts.h"
#include "app/shared/local_time_text.h"
#include "app/shared/power_assertions.h"
#include "app/shared/shell.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "app/shared/sync_file.h"
#include "app/shared/time_of_day.h"
#include "platform/os/host.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace app {

namespace {

// How long the farewell line stays up before unlockMachine() runs.
constexpr double kUnlockDelay = 3.0;
constexpr int64_t kMorningReflectionSeconds = 30;
constexpr int64_t kEveningReflectionSeconds = 20;

// The blocking window's root: what stands in it outside the screens' columns (the abort button,
// the farewell line) takes the house look's sizes for the display the window covers, as the
// columns' views do, each time its height changes.
class CoverRoot : public ui::View {
 public:
  using ui::View::View;
  // Called with the metrics for the new height; while it is unset, layout() does nothing and does
  // not record the height.
  std::function<void(const ScreenMetrics&)> sized;
  void layout() override {
    // Only a changed height gets through, so layout passes caused by the new constants do not set
    // them again.
    if (!sized || bounds().height() == sizedFor_) return;
    sizedFor_ = bounds().height();
    sized(ScreenMetrics::forHeight(sizedFor_));
  }

 private:
  // No real height is -1, so the first layout after `sized` is set always applies the sizes.
  double sizedFor_ = -1;
};

}  // namespace

void ViewController::loadView() {
  auto root = std::make_shared<CoverRoot>(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("ViewController");
  boxContainer = std::make_shared<ui::Box>();
  boxContainer->setIdentifier("boxContainer");
  root->addSubview(boxContainer);
  addConstraints(*root, *boxContainer);
  containerView = ui::View::make();
  containerView->setIdentifier("containerView");
  root->addSubview(containerView);
  addConstraints(*root, *containerView);
  btnAbort = ui::Button::make("Abort");
  btnAbort->setIdentifier("btnAbort");
  btnAbort->setHidden(true);
  bindAction(*btnAbort, this, &ViewController::btnAbortClicked);
  root->addSubview(btnAbort);
  // Out of the screens' way, in the bottom right corner, big enough to hit at a glance.
  btnAbort->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto abortRight =
      ui::Constraint::make(*root, ui::LayoutAttribute::right, btnAbort.get(), ui::LayoutAttribute::right);
  auto abortBottom =
      ui::Constraint::make(*btnAbort, ui::LayoutAttribute::bottom, root.get(), ui::LayoutAttribute::bottom);
  // The zero sizes here and below are placeholders until root->sized sets them for the actual
  // height.
  auto abortWidth = ui::Constraint::constantSize(*btnAbort, ui::LayoutAttribute::width, 0);
  auto abortHeight = ui::Constraint::constantSize(*btnAbort, ui::LayoutAttribute::height, 0);
  ui::Constraint::activate({abortRight, abortBottom, abortWidth, abortHeight});
  lblMessage = ui::TextField::label("");
  lblMessage->setIdentifier("lblMessage");
  lblMessage->setAlignment(ui::TextAlignment::center);
  root->addSubview(lblMessage);
  // The farewell line spans the window across its middle, whatever the window's size.
  lblMessage->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto messageHeight = ui::Constraint::constantSize(*lblMessage, ui::LayoutAttribute::height, 0);
  ui::Constraint::activate({
      ui::Constraint::make(*lblMessage, ui::LayoutAttribute::left, root.get(), ui::LayoutAttribute::left),
      ui::Constraint::make(*lblMessage, ui::LayoutAttribute::right, root.get(), ui::LayoutAttribute::right),
      ui::Constraint::make(*lblMessage, ui::LayoutAttribute::centerY, root.get(),
                           ui::LayoutAttribute::centerY),
      messageHeight,
  });
  // The views are captured as plain pointers because root, which holds this function, also holds
  // them as subviews. Shared pointers would only add owners.
  root->sized = [abort = btnAbort.get(), message = lblMessage.get(), abortRight, abortBottom, abortWidth,
                 abortHeight, messageHeight](const ScreenMetrics& m) {
    abort->setFont(ui::Font::system(m.body));
    abortRight->setConstant(m.margin);
    abortBottom->setConstant(m.margin);
    abortWidth->setConstant(m.buttonWidth * 0.6);
    abortHeight->setConstant(m.buttonHeight);
    message->setFont(ui::Font::boldSystem(m.title));
    messageHeight->setConstant(ScreenMetrics::textHeight("Quorvel", m.title, m.columnWidth));
  };
  // Runs CoverRoot::layout() once at the initial height of 270, so fonts and constants have values
  // before the window sizes the view.
  root->layoutSubtreeIfNeeded();
  setView(std::move(root));
}

void ViewController::viewDidLoad() {
  lblMessage->setStringValue("OK - Stay focused throughout the day!");
  lblMessage->setHidden(true);
  if (auto text = interfaceText("common", "stayFocusedText")) lblMessage->setStringValue(*text);
  isMainWindowLodded = true;
}

void ViewController::removeSubViews() {
  (void)view();
  // The loop works on a copy, because removeFromSuperview() changes the container's own list.
  std::vector<std::shared_ptr<ui::View>> subviews = containerView->subviews();
  for (const auto& sub : subviews) sub->removeFromSuperview();
}

// Replaces whatever is shown with `screen`, or leaves the container empty when it is null. It also
// hides the farewell line and stops its timer, so a caller that wants a farewell must start it
// after this call.
void ViewController::showScreen(bool abortShown, ui::ViewController* screen) {
  // A gate, a quantity prompt and a farewell go with the screen they were shown over: whatever
  // comes next (the night's summary over a finished screen) is what shows, and a farewell's
  // delayed unlock never takes a later screen away.
  const std::vector<std::shared_ptr<ui::View>> laidOver = view()->subviews();
  // Whatever is not one of the four views made in loadView() counts as an overlay. A new permanent
  // subview of the root has to be added to this test, or the next screen change removes it.
  for (const auto& overlay : laidOver)
    if (overlay != boxContainer && overlay != containerView && overlay != btnAbort && overlay != lblMessage)
      overlay->removeFromSuperview();
  farewell_.stop();
  lblMessage->setHidden(true);
  btnAbort->setHidden(!abortShown);
  removeSubViews();
  if (!screen) return;
  const std::shared_ptr<ui::View>& screenView = screen->view();
  containerView->addSubview(screenView);
  addConstraints(*containerView, *screenView);
}

// The prompt is laid over the root and not put into containerView, so the screen beneath it stays
// in place. The next showScreen() removes it.
void ViewController::showLogQuantityView() {
  auto screen = logQuantityVcObj();
  if (!screen) return;
  const std::shared_ptr<ui::View>& root = view();
  const std::shared_ptr<ui::View>& overlay = screen->view();
  // Re-adding brings it to the front, above the container and the abort button.
  root->addSubview(overlay);
  addConstraints(*root, *overlay);
}

void ViewController::btnAbortClicked(void*) {
  // Until an abort hand-over is set, a press does nothing.
  if (handOvers_.abort) handOvers_.abort->abortPressed();
}

void ViewController::btnHiddenClicked(void*) {}

// --- first run ---------------------------------------------------------------------------------

void ViewController::showFirstTimeVc() {
  (void)view();
  addLog("Showing first time welcome activity.");
  auto first = firstViewControllerObj();
  if (first) first->isFirstTime = true;
  showScreen(false, first.get());
  enterState(CURRENTSTATE::_BREATHING_, ACTION::_READY_);
}

void ViewController::startBreathing() {
  (void)view();
  addLog("current startBreathing called");
  auto timer = timerViewcontrollerObj();
  showScreen(false, timer.get());
  if (timer) timer->startBreathing();
  enterState(CURRENTSTATE::_BREATHING_, ACTION::_RUNNING_);
}

void ViewController::breathingOver() {
  (void)view();
  addLog("current breathing Habit Over called");
  auto third = thirdVcObj();
  showScreen(false, third.get());
  if (third) third->breathingFinished();
  enterState(CURRENTSTATE::_BREATHING_, ACTION::_FINISHED_);
}

// --- routines ----------------------------------------------------------------------------------

void ViewController::showAllMorningHabits() {
  (void)view();
  addLog("Showing morning habits.");
  isPromptToRememberHabitShowedInLastHabit = false;
  lastShownRandomChoiceDic.clear();
  showRoutineList(true);
}

void ViewController::showAllEveningHabits() {
  (void)view();
  addLog("Initiate and run Evening Habits.");
  isPromptToRememberHabitShowedInLastHabit = false;
  showRoutineList(false);
  // The evening is marked as soon as its list is shown, while the morning is marked done only in
  // habitsFinishedUnlockMachine().
  writeEveningRoutineDate();
  storeNextStartTime(kUserdefaultsEveningHabitsShowedTillDate);
}

void ViewController::showRoutineList(bool morning) {
  // Here the state is entered before the screen is shown, the reverse of the other transitions,
  // because the list depends on it. Moving this line down would let the list appear with the
  // previous state.
  enterState(morning ? CURRENTSTATE::_MORNING_HABIT_ : CURRENTSTATE::_EVENING_HABIT_, ACTION::_READY_);
  auto first = firstViewControllerObj();
  // The list reads currentState and isFirstTime as it appears.
  if (first) first->isFirstTime = false;
  showScreen(true, first.get());
  // The list's timer starts with 30 for the morning and 20 for the evening, after the view is in
  // place.
  if (first) first->startTimer(morning ? kMorningReflectionSeconds : kEveningReflectionSeconds);
}

// Returns false and changes neither screen, index nor state when the routine has no habit at
// `index`. Otherwise the timer screen is shown first and then started, with a missing duration
// taken as 0 and a missing name as an empty text.
bool ViewController::startHabit(bool morning, int64_t index) {
  const std::optional<habit> current = routineHabit(morning, index);
  if (!current) {
    // Nothing to start: the screen stays as it is.
    addLog(std::string(morning ? "morning" : "evening") + " routine has no habit " + std::to_string(index));
    return false;
  }
  auto timer = timerViewcontrollerObj();
  showScreen(true, timer.get());
  // Set only once the habit is known to exist, so a failed step past the end leaves the index on
  // the last habit.
  currentHabitIndex = index;
  if (timer) {
    timer->startTimerHabit(current->durationSeconds.value_or(0), randomElement(current->urlsArray),
                           current->name.value_or(""), *current);
  }
  enterState(morning ? CURRENTSTATE::_MORNING_HABIT_ : CURRENTSTATE::_EVENING_HABIT_, ACTION::_RUNNING_);
  return true;
}

void ViewController::startFirstMorningHabit() {
  (void)view();
  addLog("current startFirstMorningHabit called");
  startHabit(true, 0);
}

void ViewController::startFirstEveningHabit() {
  (void)view();
  addLog("current startFirstEveningHabit called");
  startHabit(false, 0);
}

void ViewController::changeMorningHabit() {
  (void)view();
  addLog("current changeMorningHabit called");
  // With three habits and index 1 this starts the one at 2; called again it asks for 3, which
  // startHabit() refuses. From -1 it would start the first.
  startHabit(true, currentHabitIndex + 1);
}

void ViewController::changeEveningHabit() {
  (void)view();
  addLog("current changeEveningHabit called");
  startHabit(false, currentHabitIndex + 1);
}

void ViewController::endApplicationMode() {
  // Must be read before showBlockingWindow(), which brings the window up and would make the answer
  // useless. The extra windows are shown again only if the window had been hidden.
  const bool wasHidden = !isBlockingWindowVisible();
  // Also when it stayed up: the next screen needs the keyboard back from wherever it went.
  showBlockingWindow(false);
  if (Shell* d = shell(); d && wasHidden) d->showExtraWindows();
  leaveApplicationMode();
}

void ViewController::morningHabitOver() {
  (void)view();
  addLog("current morning Habit Over called");
  // Comes before the screen change, so the blocking window is back up when the finished screen
  // goes in.
  endApplicationMode();
  auto third = thirdVcObj();
  showScreen(true, third.get());
  if (third) third->morningHabitFinished(currentHabitIndex);
  enterState(CURRENTSTATE::_MORNING_HABIT_, ACTION::_FINISHED_);
}

void ViewController::eveningHabitOver() {
  (void)view();
  addLog("current evening Habit Over called");
  endApplicationMode();
  // Signed on purpose: for an empty list count - 1 is -1, where an unsigned size would wrap round
  // to a huge number.
  const int64_t count = static_cast<int64_t>(arrAllEveningHabits.size());
  // With three habits, indexes 0 and 1 get the finished screen, while index 2 falls through to the
  // shut-off screen.
  if (currentHabitIndex < count - 1) {
    auto third = thirdVcObj();
    showScreen(true, third.get());
    if (third) third->eveningHabitFinished(currentHabitIndex);
    enterState(CURRENTSTATE::_EVENING_HABIT_, ACTION::_FINISHED_);
    return;
  }
  showScreen(true);
  addLog("evening habit Finished");
  if (os::Host::isInstalled()) os::Host::current().sounds().play("afterMorningRoutine");
  const std::optional<habit> last = routineHabit(false, currentHabitIndex);
  shutOffMac();
  // An index without a habit, as with an empty list, still leads to the shut-off screen but leaves
  // nothing to record.
  if (!last) return;
  // The last evening habit gets no finished screen of its own, so its step is recorded here.
  recordFinishedStep({CURRENTSTATE::_EVENING_HABIT_, last->name.value_or(""),
                      last->durationSeconds.value_or(0), last->logQuantity == true,
                      last->logQuantityQuestion});
}

// --- breaks ------------------------------------------------------------------------------------

void ViewController::setActivityTimer() { breakSchedule.arm(); }

void ViewController::startBreakActivities() {
  (void)view();
  if (arrAllbreakActivities.empty()) return;
  if (!prepareBreak()) {
    // Office mode left nothing to do: no screen, the next break comes one interval later.
    addLog("No break activity available, Break Activities cancelled.");
    setActivityTimer();
    return;
  }
  auto third = thirdVcObj();
  showScreen(true, third.get());
  if (third) third->startBreakActivity();
  showBlockingWindow(false);
  if (Shell* d = shell()) d->showExtraWindows();
  enterState(CURRENTSTATE::_ACTIVITY_, ACTION::_READY_);
}

// Starts the timer screen for an activity or for the alternative chosen for it. The duration is
// the activity's own in both cases; name, address and quantity question come from the alternative
// when there is one.
void ViewController::runActivity(const breakActivity& activity) {
  auto timer = timerViewcontrollerObj();
  if (!timer) return;
  const int64_t duration = activity.durationSeconds.value_or(0);
  if (std::optional<activityChoice> choice = alternativeToRun(activity)) {
    timer->startTimerActivity(duration, choice->name.value_or(""), randomElement(choice->urlsArray),
                              choice->logQuantityQuestion, activity, choice->logQuantity == true);
  } else {
    // A random choice without alternatives runs as a plain activity.
    timer->startTimerActivity(duration, activity.name.value_or(""), randomElement(activity.urlsArray),
                              activity.logQuantityQuestion, activity, activity.logQuantity == true);
  }
}

// Unlike startHabit(), which leaves the screen alone when there is nothing to start, this ends the
// break and unlocks, so the user is not held behind a screen with nothing running.
bool ViewController::startActivity(const std::optional<breakActivity>& activity) {
  if (!activity) {
    // No such activity: the break ends instead of starting nothing.
    activityFinishedUnlockMachine();
    return false;
  }
  showScreen(true, timerViewcontrollerObj().get());
  runActivity(*activity);
  enterState(CURRENTSTATE::_ACTIVITY_, ACTION::_RUNNING_);
  return true;
}

void ViewController::startCurrentActivity() {
  (void)view();
  addLog("current startCurrentActivity called");
  startActivity(currentBreakActivity());
}

void ViewController::changeActivity() {
  (void)view();
  addLog("current changeActivity called");
  startActivity(nextBreakActivity());
}

void ViewController::activityOver() {
  (void)view();
  addLog("current activityOver called");
  // Brings the blocking window back before the finished screen is shown, as after a habit.
  endApplicationMode();
  auto third = thirdVcObj();
  showScreen(true, third.get());
  if (third) third->activityFinished(currentActivityIndex);
  enterState(CURRENTSTATE::_ACTIVITY_, ACTION::_FINISHED_);
}

// --- unlocks -----------------------------------------------------------------------------------

void ViewController::unlockMachine() {
  (void)view();
  addLog("current unlockMachine called");
  lblMessage->setHidden(true);
  hideBlockingWindow();
  hideBlankWindowInSecondaryMonitor();
  // Each unlock arms the break timer anew, so the next break is counted from here.
  setActivityTimer();
  // The background timer is set on the first unlock only; the flag is cleared even when there is
  // no shell.
  if (isFirstRun) {
    if (Shell* d = shell()) d->setBackgroundThreadTimer();
    isFirstRun = false;
  }
}

// Call it after showScreen(), which would hide the line and stop the timer again. The wait does
// not block: the caller goes on at once and the unlock follows later.
void ViewController::unlockAfterFarewell() {
  lblMessage->setHidden(false);
  farewell_.start(kUnlockDelay, false, [this] { unlockMachine(); });
}

void ViewController::activityFinishedUnlockMachine() {
  (void)view();
  addLog("Break Activities Finished");
  showScreen(false);
  currentActivityIndex = -1;
  // A break ends without a farewell, so the window goes at once.
  unlockMachine();
  enterState(CURRENTSTATE::_NOTHING_);
}

void ViewController::habitsFinishedUnlockMachine() {
  (void)view();
  addLog("morning habit Finished");
  markMorningRoutineDone();
  showScreen(false);
  currentHabitIndex = -1;
  unlockAfterFarewell();
  if (os::Host::isInstalled() &&
      os::Host::current().defaults().boolean(kUserdefaultsPomodoroModeEnabled) == std::optional<bool>(true))
    if (Shell* d = shell()) d->showAutoPomodoroModeView();
  // The state changes at once, although the window stays up until the farewell timer fires.
  enterState(CURRENTSTATE::_NOTHING_);
}

void ViewController::breathingFinishedUnlockMachine() {
  (void)view();
  addLog("breathing Finished");
  showScreen(false);
  unlockAfterFarewell();
  enterState(CURRENTSTATE::_NOTHING_);
}

// --- night hand-over ---------------------------------------------------------------------------

void ViewController::showFocusSummaryView() {
  (void)view();
  addLog("Showing Focus Summary");
  // Without a summary hand-over the container stays empty, but the state is entered and the next
  // start time stored all the same.
  showScreen(false, handOvers_.summary ? handOvers_.summary->screen().get() : nullptr);
  enterState(CURRENTSTATE::_FOCUS_SUMMARY_);
  storeNextStartTime(kUserdefaultsFocusSummaryShowedTillDate);
}

void ViewController::shutOffMac() {
  (void)view();
  isHabitAlreadyShowed = false;
  // A repeated call while the shut-off screen is up must not rebuild it; only the flag above is
  // reset. closeShutOffScreen() leaves this state, so a later call shows the screen again.
  if (currentState == CURRENTSTATE::_SHUTOFFMAC_) return;
  addLog("Showing Shut Off screen.");
  showScreen(false, handOvers_.shutOff ? handOvers_.shutOff->screen().get() : nullptr);
  enterState(CURRENTSTATE::_SHUTOFFMAC_);
  // Stops the pending break so that it cannot replace the shut-off screen.
  breakSchedule.stop();
}

void ViewController::closeShutOffScreen() {
  (void)view();
  showScreen(false);
  enterState(CURRENTSTATE::_NOTHING_);
  hideBlockingWindow();
  hideBlankWindowInSecondaryMonitor();
}

// Differs from a plain close in also storing the next start time under the shut-down-aborted key.
void ViewController::emergencyStartDone() {
  closeShutOffScreen();
  storeNextStartTime(kUserdefaultsShutdownAborted);
}

void ViewController::disableApp() {
  addLog("App Deactivated by user (Aborted)");
  os::UserDefaults& defaults = os::Host::current().defaults();
  // The settings are written before quitAndRestartApp(), so that the restarted program finds them.
  defaults.set(kUserdefaultsIsAppEnabled, os::Value::boolean(false));
  if (lastCurrentState == CURRENTSTATE::_MORNING_HABIT_) {
    defaults.set(kUserdefaultsShowPomodoroView, os::Value::boolean(true));
  } else {
    // Removed outside the morning routine, so a value left by an earlier abort does not carry
    // over.
    defaults.remove(kUserdefaultsShowPomodoroView);
  }
  if (Shell* d = shell()) d->quitAndRestartApp();
}

}  // namespace app
