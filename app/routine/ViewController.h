#pragma once
// The blocking window's controller (scene "ViewController"); its root view is named "ViewController".
// Its container shows one screen at a time, pinned to its edges; every show, start, change and
// over operation keeps currentState and currentAction in step with what it shows. The unlocks
// re-arm the break timer; after a routine or the welcome the window goes 3.0 s after the farewell,
// unless another screen has taken the window meanwhile (the night's summary): the delayed unlock
// acts only while its farewell shows.
//
// Break timer: the break schedule's (break_schedule.h). The abort, the night's shut-off screen and
// the day's summary belong to the subsystems above, which the window reaches through the hand-overs
// it is made with (hand_overs.h). Main queue only.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/routine/break_schedule.h"
#include "app/routine/hand_overs.h"
#include "app/shared/controllers.h"
#include "app/shared/records.h"
#include "platform/os/main_queue_timer.h"
#include "platform/os/runloop.h"
#include "platform/ui/box.h"
#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/text_field.h"

namespace app {

class ViewController : public ui::ViewController {
 public:
  explicit ViewController(BlockingWindowHandOvers handOvers = {}) : handOvers_(handOvers) {}
  void loadView() override;
  void viewDidLoad() override;

  std::shared_ptr<ui::Button> btnAbort;
  std::shared_ptr<ui::TextField> lblMessage;
  std::shared_ptr<ui::View> containerView;
  std::shared_ptr<ui::Box> boxContainer;
  // The one-shot break timer and its gates; it starts the break.
  BreakSchedule breakSchedule{[] {
    if (auto self = mainViewControllerObj()) self->startBreakActivities();
  }};

  // --- night hand-over
  // The day's summary (the summary hand-over's screen), its night counted as shown.
  void showFocusSummaryView();
  // The shut-off screen (the night hand-over's), unless it shows already; the break timer stopped.
  void shutOffMac();
  void emergencyStartDone();
  // Ends a showing night screen (the summary, the evening list, the shut-off screen): abort button hidden,
  // container emptied, currentState _NOTHING_, the blocking window and the cover windows hidden.
  void closeShutOffScreen();

  // The quantity screen over everything (state and container untouched).
  void showLogQuantityView();
  void disableApp();
  void removeSubViews();

  // --- first run
  void showFirstTimeVc();
  void startBreathing();
  void breathingOver();

  // --- routines
  void showAllEveningHabits();
  void showAllMorningHabits();
  // A start or change whose habit does not exist logs and changes nothing.
  void startFirstMorningHabit();
  void startFirstEveningHabit();
  void changeMorningHabit();
  void changeEveningHabit();
  void morningHabitOver();
  void eveningHabitOver();

  // --- breaks
  void setActivityTimer();
  // The break start, once the break schedule's gates let it through (main queue).
  void startBreakActivities();
  void startCurrentActivity();
  void changeActivity();
  void activityOver();

  // --- unlocks
  void habitsFinishedUnlockMachine();
  void activityFinishedUnlockMachine();
  void breathingFinishedUnlockMachine();
  void unlockMachine();

  void btnHiddenClicked(void* sender);

  // The abort button's action: the abort hand-over's road (app/leaving/abort_road) from here on.
  void btnAbortClicked(void* sender = nullptr);

  // The abort button shown or hidden, a password gate, a quantity prompt and a farewell over the
  // window taken down (the farewell's unlock with it), the container emptied, then the screen's
  // view (when there is one) put into it, pinned to its edges. The one way the window changes its
  // screen.
  void showScreen(bool abortShown, ui::ViewController* screen = nullptr);

 private:
  // The routine's habit list (currentState that routine's, ready), its reflection count-down started.
  void showRoutineList(bool morning);
  // Starts the habit at `index` of the routine; false when it has none there.
  bool startHabit(bool morning, int64_t index);
  // Starts the break's activity on the timer screen; with none the break ends (false).
  bool startActivity(const std::optional<breakActivity>& activity);
  // Starts the activity record on the timer screen (its alternative for a random choice).
  void runActivity(const breakActivity& activity);
  // The window back (and in front) after a count that may have hidden it, and the
  // application mode ended.
  void endApplicationMode();
  // The farewell shown, and the unlock 3.0 s later.
  void unlockAfterFarewell();
  // A finished screen whose main button unlocks the machine offers no abort beside it.
  void hideAbortOnceOver();

  BlockingWindowHandOvers handOvers_;
  // The farewell's delayed unlock; a screen shown meanwhile stops it.
  os::MainQueueTimer farewell_{"farewellUnlock", os::MainQueueTimer::Runs::onMainRunLoop,
                               os::RunLoopMode::Default};
};

}  // namespace app
