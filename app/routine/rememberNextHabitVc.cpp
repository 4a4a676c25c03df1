/*
 * Quizzes the user on which habit follows the one just finished. resetData prepares each showing:
 * it fills the pop-up with the routine's names in random order and words the question. A pick is
 * judged against the habit at nextHabitIndex, then the verdict and the Start button appear, and
 * Start passes control on to the finished screen. The routine and the next habit are looked up
 * afresh at each step from currentState and nextHabitIndex, so both must be set before resetData
 * and stay unchanged until the pick.
 */
#include "app/routine/rememberNextHabitVc.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/controls/bind_action.h"
#include "app/controls/screen_layout.h"
#include "app/controls/view_extensions.h"
#include "app/routine/thirdVc.h"
#include "app/shared/controllers.h"
#include "app/shared/formatting.h"
#include "app/shared/interface_texts.h"
#include "app/shared/state.h"
#include "app/shared/text_utils.h"
#include "platform/os/host.h"

namespace app {

namespace {

constexpr const char* kSection = "rememberNextHabitViewInfo";

const char* kDescriptionText =
    "I want to make sure you don't become too dependent on me. There will be days where you don't have "
    "access "
    "to your computer but that doesn't mean you won't do your habits. Think of me as training wheels - I'm "
    "here "
    "to help you deepen the habits until they become automatic. Let's do a quick exercise to make sure you "
    "remember how to stack your habits even when I'm not there.";

std::optional<std::string> sectionString(const char* key) { return interfaceText(kSection, key); }

// The result lies in 0..n-1, so n must be at least 1. The callers see to that: the shuffle stops
// before 1, and the phrase lists are checked for being empty first.
uint32_t randomBelow(size_t n) { return os::Host::current().random().uniform(static_cast<uint32_t>(n)); }

}  // namespace

void rememberNextHabitVc::loadView() {
  auto root = ui::View::make(ui::Rect(0, 0, 480, 270));
  root->setIdentifier("rememberNextHabitVc");

  lblTitle = ui::TextField::label("");
  lblTitle->setIdentifier("lblTitle");
  lblTitle->setFrame(ui::Rect(20, 220, 440, 30));
  root->addSubview(lblTitle);

  lblDescription = ui::TextField::label("");
  lblDescription->setIdentifier("lblDescription");
  lblDescription->setFrame(ui::Rect(20, 150, 440, 70));
  root->addSubview(lblDescription);

  lblQuestion = ui::TextField::label("");
  lblQuestion->setIdentifier("lblQuestion");
  lblQuestion->setFrame(ui::Rect(20, 120, 440, 30));
  root->addSubview(lblQuestion);

  popupBtnHabits = ui::PopUpButton::make();
  popupBtnHabits->setIdentifier("popupBtnHabits");
  popupBtnHabits->setFrame(ui::Rect(140, 90, 200, 26));
  bindAction(*popupBtnHabits, this, &rememberNextHabitVc::popupBtnHabitsClicked);
  root->addSubview(popupBtnHabits);

  lblSelectionResult = ui::TextField::label("");
  lblSelectionResult->setIdentifier("lblSelectionResult");
  lblSelectionResult->setFrame(ui::Rect(20, 60, 440, 26));
  lblSelectionResult->setHidden(true);
  root->addSubview(lblSelectionResult);

  btnStartNextHabit = Button::make("Start");
  btnStartNextHabit->setIdentifier("btnStartNextHabit");
  btnStartNextHabit->setFrame(ui::Rect(140, 10, 200, 40));
  btnStartNextHabit->setHidden(true);
  bindAction(*btnStartNextHabit, this, &rememberNextHabitVc::btnStartNextHabitClicked);
  root->addSubview(btnStartNextHabit);

  // The answer and the next habit's Start appear below the choice, which stays where it was made.
  layOutOnScreen(*root, ColumnTop::kept);
  setView(std::move(root));
}

// The phrase lists are appended to, not replaced, so this relies on running once per controller; a
// second run would double their entries. questionText keeps its initial value when the section has
// no text for it.
void rememberNextHabitVc::viewDidLoad() {
  lblTitle->setStringValue(sectionString("title").value_or("What comes next?"));
  lblDescription->setStringValue(sectionString("descriptionText").value_or(kDescriptionText));
  if (auto q = sectionString("questionText")) questionText = *q;
  const std::pair<const char*, const char*> right[] = {
      {"randomPhraseRightChoice1", "Right on!"},
      {"randomPhraseRightChoice2", "Yeah!"},
      {"randomPhraseRightChoice3", "You got it!"},
      {"randomPhraseRightChoice4",
       "I can just retire now because you know exactly what you're doing \U0001F642"},
  };
  const std::pair<const char*, const char*> wrong[] = {
      {"randomPhraseWrongChoice1", "Oops not quite - it's <CORRECT_HABIT_NAME>"},
      {"randomPhraseWrongChoice2", "Almost - it's <CORRECT_HABIT_NAME>"},
  };
  for (const auto& [key, builtIn] : right)
    arrRandomPhraseRightChoice.push_back(sectionString(key).value_or(builtIn));
  for (const auto& [key, builtIn] : wrong)
    arrRandomPhraseWrongChoice.push_back(sectionString(key).value_or(builtIn));
}

// Points into the shared list instead of copying it, so the result must not be kept across a
// change to that list. States other than the two routines have no list and give nullptr.
const std::vector<habit>* rememberNextHabitVc::routine() const {
  if (currentState == CURRENTSTATE::_MORNING_HABIT_) return &arrAllMorningHabits;
  if (currentState == CURRENTSTATE::_EVENING_HABIT_) return &arrAllEveningHabits;
  return nullptr;
}

// Index 0 is refused as well, because the question names the habit before the next one and the
// first habit has none. In a routine of three, 1 and 2 give a habit; 0 and 3 give nullptr. The
// pointer is bound to the shared list just as routine()'s is.
const habit* rememberNextHabitVc::nextHabit() const {
  const std::vector<habit>* list = routine();
  if (!list || nextHabitIndex < 1 || nextHabitIndex >= static_cast<int64_t>(list->size())) return nullptr;
  return &(*list)[static_cast<size_t>(nextHabitIndex)];
}

void rememberNextHabitVc::resetData() {
  (void)view();
  lblSelectionResult->setHidden(true);
  btnStartNextHabit->setHidden(true);
  // The prompt has to be added first, at index 0, since popupBtnHabitsClicked takes that index to
  // mean that nothing was chosen.
  popupBtnHabits->removeAllItems();
  popupBtnHabits->addItem(sectionString("selectHabitText").value_or("Select Habit"));

  arrHabitNames.clear();
  if (const std::vector<habit>* list = routine())
    for (const habit& h : *list) arrHabitNames.push_back(h.name.value_or(""));
  // A Fisher-Yates shuffle from the back, so the pop-up does not give away the routine's order.
  // Each name may also stay where it is: three names take a draw below 3 and one below 2, which
  // makes 3 x 2 = 6 equally likely orders. Only the copied names move; the routine keeps its
  // order.
  for (size_t i = arrHabitNames.size(); i > 1; --i)
    std::swap(arrHabitNames[i - 1], arrHabitNames[randomBelow(i)]);
  // One pop-up item per title: two habits of one name share an item, judged alike.
  popupBtnHabits->addItems(arrHabitNames);

  const habit* next = nextHabit();
  if (!next) return;  // no habit comes next: nothing to ask about, no Start
  // A non-null `next` proves that routine() has a list and that nextHabitIndex is at least 1, so
  // the index below it is in range. Moving this above the check would lose both guarantees.
  const habit& last = (*routine())[static_cast<size_t>(nextHabitIndex - 1)];
  lblQuestion->setStringValue(
      replacingOccurrences(questionText, "<LAST_HABIT_NAME>", last.name.value_or("")));
  btnStartNextHabit->setTitle(
      getstartActivityButtonText(next->durationSeconds.value_or(0), next->name.value_or("")));
}

void rememberNextHabitVc::popupBtnHabitsClicked(void*) {
  const int selected = popupBtnHabits->indexOfSelectedItem();
  const habit* next = nextHabit();
  // Covers the prompt at index 0 and a negative index for no selection; the result and Start stay
  // as they were.
  if (selected <= 0 || !next) return;
  const std::string chosen = popupBtnHabits->titleOfSelectedItem();
  const std::string rightName = next->name.value_or("");
  std::string phrase;
  // Compared by title because the shuffle broke the link between pop-up positions and routine
  // indexes.
  if (chosen == rightName) {
    if (!arrRandomPhraseRightChoice.empty())
      phrase = arrRandomPhraseRightChoice[randomBelow(arrRandomPhraseRightChoice.size())];
  } else if (!arrRandomPhraseWrongChoice.empty()) {
    // With "Read" coming next, "Almost - it's <CORRECT_HABIT_NAME>" becomes "Almost - it's Read".
    phrase = replacingOccurrences(arrRandomPhraseWrongChoice[randomBelow(arrRandomPhraseWrongChoice.size())],
                                  "<CORRECT_HABIT_NAME>", rightName);
  }
  // Reached after a right and a wrong pick alike, so a wrong answer does not block the routine.
  // Picking again replaces the phrase.
  lblSelectionResult->setStringValue(phrase);
  lblSelectionResult->setHidden(false);
  btnStartNextHabit->setHidden(false);
}

// Starts no habit itself. The quiz is taken away first, then the finished screen's box is made
// visible again and its main button's handler is run with this controller as the sender. Without a
// finished screen, only the removal happens.
void rememberNextHabitVc::btnStartNextHabitClicked(void*) {
  if (isViewLoaded()) view()->removeFromSuperview();
  if (auto finished = thirdVcObj()) {
    if (finished->boxBg) finished->boxBg->setHidden(false);
    finished->btnMainClicked(this);
  }
}

}  // namespace app
