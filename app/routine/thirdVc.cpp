/*
 * Fills and drives the screen shown before a break and after each finished step. A fill operation
 * stores the index of what ended, records the step, and sets the heading and the main button's
 * title. The later press reads currentState and that stored index to choose which operation of the
 * blocking window's controller to call. The quiz draw is shared the same way: made on a habit's
 * finish, used by the button title, and consumed by the press. Outlets exist once loadView has
 * run, so the fills call view() before touching them.
 */
#include "app/routine/thirdVc.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "app/controls/bind_action.h"
#include "app/controls/password_gate.h"
#include "app/controls/screen_layout.h"
#include "app/controls/view_extensions.h"
#include "app/routine/ViewController.h"
#include "app/routine/alternative_choice.h"
#include "app/routine/break_choice.h"
#include "app/routine/finished_step.h"
#include "app/routine/habit_progress.h"
#include "app/routine/logQuantityVc.h"
#include "app/routine/rememberNextHabitVc.h"
#include "app/routine/routine_runner.h"
#include "app/routine/timerViewcontroller.h"
#include "app/shared/controllers.h"
#include "app/shared/formatting.h"
#include "app/shared/interface_texts.h"
#include "app/shared/local_time_text.h"
#include "app/shared/state.h"
#include "app/shared/statistics.h"
#include "app/shared/text_utils.h"
#include "platform/os/host.h"
#include "platform/ui/backend.h"

namespace app {

namespace {

void playSound(const char* name) {
  if (os::Host::isInstalled()) os::Host::current().sounds().play(name);
}

// The password overlay lies over the blocking window (the controllers are only looked at, never made).
bool passwordOverlayShowing() {
  const auto& main = screenControllers().mainViewControllerObj.value;
  return main && passwordGateCovers(*main);
}

// What recordFinishedStep needs to know about an ended activity, apart from its length, which
// activityFinished takes from the list.
struct WhatRan {
  std::string name;
  bool ask = false;
  std::optional<std::string> question;
};

// What the timer screen ran (the listed question when it had none), else what the list holds.
WhatRan whatRan(const std::optional<breakActivity>& listed) {
  WhatRan ran;
  if (listed)
    ran = WhatRan{listed->name.value_or(""), listed->logQuantity == true, listed->logQuantityQuestion};
  // The timer's name and ask flag replace the listed ones, because a random choice may have run an
  // alternative whose name differs from the list entry. The question is replaced only when the
  // timer has one.
  if (auto timer = timerViewcontrollerObj()) {
    ran.name = timer->currentActicityTitle;
    ran.ask = timer->logActivityQuantity;
    if (timer->logQuantityQuestion) ran.question = timer->logQuantityQuestion;
  }
  return ran;
}

}  // namespace

// Builds the view tree by hand, with frames relative to the enclosing box. Texts stay empty here
// because viewDidLoad and the fill operations supply them.
void thirdVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("thirdVc");

  boxBg = std::make_shared<ui::Box>(ui::Rect(40, 20, 400, 230));
  boxBg->setIdentifier("boxBg");
  root->addSubview(boxBg);

  lblTitle = ui::TextField::label("");
  lblTitle->setIdentifier("lblTitle");
  lblTitle->setFrame(ui::Rect(20, 180, 360, 40));
  lblTitle->setAlignment(ui::TextAlignment::center);
  boxBg->addSubview(lblTitle);

  lblProgress = ui::TextField::label("");
  lblProgress->setIdentifier("lblProgress");
  lblProgress->setFrame(ui::Rect(20, 150, 360, 24));
  lblProgress->setAlignment(ui::TextAlignment::center);
  lblProgress->setHidden(true);
  boxBg->addSubview(lblProgress);

  imgViewGif = std::make_shared<ui::ImageView>(ui::Rect(160, 70, 80, 80));
  imgViewGif->setIdentifier("imgViewGif");
  imgViewGif->setHidden(true);
  boxBg->addSubview(imgViewGif);

  boxBreathingFinished = std::make_shared<ui::Box>(ui::Rect(20, 70, 360, 80));
  boxBreathingFinished->setIdentifier("boxBreathingFinished");
  boxBg->addSubview(boxBreathingFinished);

  lblSubTitle = ui::TextField::label("");
  lblSubTitle->setIdentifier("lblSubTitle");
  lblSubTitle->setFrame(ui::Rect(0, 0, 360, 80));
  boxBreathingFinished->addSubview(lblSubTitle);

  // No key equivalent: the blocking window's key monitor presses it.
  btnMain = ui::Button::make("");
  btnMain->setIdentifier("btnMain");
  btnMain->setFrame(ui::Rect(100, 16, 200, 40));
  bindAction(*btnMain, this, &thirdVc::btnMainClicked);
  boxBg->addSubview(btnMain);

  layOutOnScreen(*root);
  setView(std::move(root));
}

void thirdVc::viewDidLoad() {
  // Under reduced motion the image view stays empty, so the fills can still unhide it without
  // checking the setting: nothing moves on the screen.
  if (kIsReducedMotion) {
    imgViewGif->setImage(std::nullopt);
  } else {
    imgViewGif->setImage(ui::Image::named("Smile _Small", true));
    imgViewGif->setAnimates(true);
  }
  // loadView leaves this box visible. It is hidden while loading, and breathingFinished loads the
  // view before showing the box, so this line can't undo that.
  boxBreathingFinished->setHidden(true);
  // Where the desktop shows no status item, its icon is no way to the settings: a second start is.
  const std::string endMessage =
      ui::backend().statusItemsShow()
          ? interfaceText("welcomeInfo", "welcomeEndMessage")
                .value_or(
                    "Hope you feel calmer. You can now personalise your morning routine "
                    "by clicking on the icon <icon> on the top "
                    "bar and choosing settings.")
          : "Hope you feel calmer. You can now personalise your morning routine: start Quorvel again "
            "from your applications and its preferences open. Right-click Quorvel there for Start a "
            "Focus Block, Export Statistics and Quit.";
  lblSubTitle->setAttributedStringValue(attechIconWithString(endMessage));
}

// Clears offersUnlock_ so that a title leading on to another step can't keep the unlock role of an
// earlier fill.
void thirdVc::setMainTitle(const std::string& text) {
  btnMain->setTitle(text);
  btnMain->setToolTip(text);
  offersUnlock_ = false;
}

void thirdVc::offerUnlock() {
  setMainTitle(unlockMachineButtonText);
  // Set after setMainTitle, which resets the flag; in the other order offersUnlock() would answer
  // false on an unlock button.
  offersUnlock_ = true;
}

void thirdVc::clearLeftOverQuiz() {
  // openNextHabitQuiz hides this box, so it is shown again even when no quiz view is left to
  // remove.
  boxBg->setHidden(false);
  // The loaded test comes first so that asking for the quiz's view doesn't build one merely to
  // discard it. The superview test limits the removal to a quiz lying on this screen.
  if (rememberNextHabitVcObj && rememberNextHabitVcObj->isViewLoaded() &&
      rememberNextHabitVcObj->view()->superview() == view().get())
    rememberNextHabitVcObj->view()->removeFromSuperview();
}

// --- main button --------------------------------------------------------------------------------

void thirdVc::btnMainClicked(void*) {
  // Returns before anything is hidden, so a press under the password overlay leaves the screen
  // exactly as it was.
  if (passwordOverlayShowing()) return;
  (void)view();
  lblProgress->setHidden(true);
  imgViewGif->setHidden(true);
  boxBreathingFinished->setHidden(true);
  std::shared_ptr<app::ViewController> main = mainViewControllerObj();
  switch (currentState) {
    case CURRENTSTATE::_MORNING_HABIT_: {
      const int64_t count = static_cast<int64_t>(arrAllMorningHabits.size());
      // With three habits and lastHabitIndex 1, a draw of 5 opens the quiz, and any other draw
      // starts the next habit. At lastHabitIndex 2 the test 2 < 2 fails and the press unlocks the
      // machine.
      if (lastHabitIndex < count - 1 && randomIntToRememberNextHabit == kRememberNextHabitDraw) {
        openNextHabitQuiz();
      } else if (lastHabitIndex < count - 1) {
        if (main) main->changeMorningHabit();
      } else if (main) {
        main->habitsFinishedUnlockMachine();
      }
      break;
    }
    case CURRENTSTATE::_EVENING_HABIT_: {
      const int64_t count = static_cast<int64_t>(arrAllEveningHabits.size());
      if (lastHabitIndex < count - 1 && randomIntToRememberNextHabit == kRememberNextHabitDraw) {
        openNextHabitQuiz();
      } else if (lastHabitIndex < count - 1) {
        if (main) main->changeEveningHabit();
      }
      break;
    }
    case CURRENTSTATE::_ACTIVITY_: {
      if (!main) break;
      // breakStepAfter may switch the break from the included to the optional list, so it is asked
      // exactly once here, before changeActivity goes on.
      switch (breakStepAfter(lastActivityIndex)) {
        case BreakStep::startFirst:
          main->startCurrentActivity();
          break;
        case BreakStep::goOn:
          main->changeActivity();
          break;
        case BreakStep::end:
          main->activityFinishedUnlockMachine();
          break;
      }
      break;
    }
    case CURRENTSTATE::_BREATHING_:
      boxBreathingFinished->setHidden(true);
      if (main) main->breathingFinishedUnlockMachine();
      break;
    default:
      break;
  }
}

void thirdVc::openNextHabitQuiz() {
  // Cleared before anything else because btnMainClicked runs again, from the quiz's Start or from
  // the fallback below. With the draw still in place that second press would open the quiz again,
  // and the fallback would recurse without end.
  randomIntToRememberNextHabit = 0;
  std::shared_ptr<rememberNextHabitVc> quiz = getRememberNextHabitVcObj();
  if (!quiz) {
    // Without the quiz the button goes on to the next habit rather than to a bare screen.
    btnMainClicked(nullptr);
    return;
  }
  boxBg->setHidden(true);
  // Set before resetData, which reads it to find the right answer. After habit 1 the quiz asks for
  // habit 2. Adding the quiz's view in between also means its outlets are loaded by the time
  // resetData fills them.
  quiz->nextHabitIndex = lastHabitIndex + 1;
  const std::shared_ptr<ui::View>& own = view();
  own->addSubview(quiz->view());
  addConstraints(*own, *quiz->view());
  quiz->resetData();
}

// --- habits --------------------------------------------------------------------------------------

void thirdVc::morningHabitFinished(int64_t index) { habitFinished(true, index); }

void thirdVc::eveningHabitFinished(int64_t index) { habitFinished(false, index); }

// Common finish for both routines. An index outside the routine records nothing and leaves the
// name empty, but the screen is still filled.
void thirdVc::habitFinished(bool morning, int64_t index) {
  (void)view();
  clearLeftOverQuiz();
  lblProgress->setHidden(false);
  boxBreathingFinished->setHidden(true);
  if (!morning) imgViewGif->setHidden(true);
  // The next press compares this index with the routine's length, and the quiz derives the next
  // habit from it.
  lastHabitIndex = index;

  const std::vector<habit>& routine = morning ? arrAllMorningHabits : arrAllEveningHabits;
  const int64_t count = static_cast<int64_t>(routine.size());
  std::string name;
  if (index >= 0 && index < count) {
    const habit& finished = routine[static_cast<size_t>(index)];
    name = finished.name.value_or("");
    recordFinishedStep({morning ? CURRENTSTATE::_MORNING_HABIT_ : CURRENTSTATE::_EVENING_HABIT_, name,
                        finished.durationSeconds.value_or(0), finished.logQuantity == true,
                        finished.logQuantityQuestion});
  }
  lblProgress->setStringValue(habitProgressText(routine, index));

  // For three habits, index 1 gives 2 < 3 and a next habit, while index 2 gives 3 < 3 and none.
  // The lower bound keeps a negative value from reaching the size_t cast that picks the next
  // habit.
  const bool hasNext = index + 1 >= 0 && index + 1 < count;
  if (morning && !hasNext) {
    imgViewGif->setHidden(false);
    lblTitle->setStringValue(replacingOccurrences(lastActivityFinishedText, "<ACTIVITY>", name));
    offerUnlock();
    // No draw here, so none may linger into the next routine.
    randomIntToRememberNextHabit = 0;
    playSound("afterMorningRoutine");
    return;
  }
  imgViewGif->setHidden(true);
  playSound("everyActivity");
  lblTitle->setStringValue(replacingOccurrences(activityFinishedText, "<ACTIVITY>", name));
  if (!hasNext) {
    // Only reached by a caller outside the contract: nothing follows to announce.
    randomIntToRememberNextHabit = 0;
    offerUnlock();
    return;
  }

  // Drawn before the title is set, because the title depends on the draw. The press later reads
  // the same stored value, so the button's wording and what it does agree.
  randomIntToRememberNextHabit = drawRandomIntToRememberNextHabit();
  setMainTitle(nextHabitButtonTitle(randomIntToRememberNextHabit, routine[static_cast<size_t>(index + 1)]));
}

void thirdVc::breathingFinished() {
  (void)view();
  lblProgress->setHidden(true);
  imgViewGif->setHidden(true);
  boxBreathingFinished->setHidden(false);
  // The activity that ran: a list that is not one of activities ran the built-in breathing.
  std::string name = "Breathing";
  // A missing list keeps "Breathing"; an empty list, or a first entry without a name, gives an
  // empty name. Otherwise the first entry's name goes into the heading.
  if (const nlohmann::json* intro = objectListIn(interfaceSection("welcomeInfo"), "introActivities"))
    name = intro->empty() ? std::string() : textIn(&intro->front(), "name").value_or("");
  lblTitle->setStringValue(replacingOccurrences(lastActivityFinishedText, "<ACTIVITY>", name));
  btnMain->setTitle(unlockMachineButtonText);
  offersUnlock_ = true;
}

// --- breaks --------------------------------------------------------------------------------------

std::string thirdVc::chooseShownName(const breakActivity& activity) {
  // A random choice without alternatives is shown and run as a plain activity.
  if (std::optional<activityChoice> shown = announceAlternative(activity)) return shown->name.value_or("");
  return activity.name.value_or("");
}

void thirdVc::startBreakActivity() {
  (void)view();
  clearLeftOverQuiz();
  lblProgress->setHidden(true);
  // Has to come before chooseShownName, which announces the alternative for this start; forgetting
  // afterwards would drop the one just shown.
  forgetAnnouncedAlternative();
  imgViewGif->setHidden(true);
  boxBreathingFinished->setHidden(true);
  // Makes breakStepAfter answer startFirst, so the next press starts the current activity rather
  // than moving past it.
  lastActivityIndex = -1;

  // Without a current activity the texts are built from zero seconds and an empty name.
  int64_t duration = 0;
  std::string name;
  if (std::optional<breakActivity> activity = currentBreakActivity()) {
    duration = activity->durationSeconds.value_or(0);
    name = chooseShownName(*activity);
  }
  lblTitle->setStringValue(getStartBreakActivityTitleText(duration, name));
  setMainTitle(getstartActivityButtonText(duration, name));
}

// Records the ended activity first, then announces the successor or offers the unlock. The
// alternative of the ended activity is forgotten early, so chooseShownName can announce a new one
// further down.
void thirdVc::activityFinished(int64_t index) {
  (void)view();
  clearLeftOverQuiz();
  lblProgress->setHidden(true);
  forgetAnnouncedAlternative();
  boxBreathingFinished->setHidden(true);
  imgViewGif->setHidden(true);
  lastActivityIndex = index;

  // Looked up by the index passed in, in the list the break is still running; the switch to the
  // optional list waits for the button press. An index outside it yields nothing, and the row then
  // gets a length of zero.
  const std::optional<breakActivity> listed = breakActivityAt(index);
  const WhatRan ran = whatRan(listed);
  recordFinishedStep({CURRENTSTATE::_ACTIVITY_, ran.name, listed ? listed->durationSeconds.value_or(0) : 0,
                      ran.ask, ran.question});

  // May already move currentActivityIndex to a drawn optional activity, so the name on the button
  // is that of the activity the press will run. The result also decides the heading, and whether
  // the picture and the unlock title appear.
  const std::optional<breakActivity> next = announceNextBreakActivity(index);
  lblTitle->setStringValue(
      replacingOccurrences(next ? activityFinishedText : lastActivityFinishedText, "<ACTIVITY>", ran.name));
  if (next) {
    const std::string shown = chooseShownName(*next);
    setMainTitle(getstartActivityButtonText(next->durationSeconds.value_or(0), shown));
  } else {
    offerUnlock();
    imgViewGif->setHidden(false);
  }
  playSound("everyActivity");
}

}  // namespace app
