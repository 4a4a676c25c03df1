#pragma once
// The next-habit quiz (scene "rememberNextHabitVc"; root view "rememberNextHabitVc"), laid over the
// finished screen between two habits of a routine.
//
// Promises:
//  - viewDidLoad takes the heading, description, question and the six phrases from
//    "rememberNextHabitViewInfo" (string values only), once.
//  - resetData() offers every habit name of the running routine, shuffled, after the prompt item;
//    the answer and the Start button stay hidden until a habit is chosen. It needs currentState
//    _MORNING_HABIT_ or _EVENING_HABIT_ and 1 <= nextHabitIndex < the routine's count; otherwise
//    it shows the prompt only and offers no Start.
//  - A choice shows a right-choice phrase or a wrong-choice phrase naming the right habit, and the
//    Start button; Start removes the quiz and presses the finished screen's main button.
//  - Main queue only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/Button.h"
#include "app/shared/records.h"
#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/popup.h"
#include "platform/ui/text_field.h"

namespace app {

class rememberNextHabitVc : public ui::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;

  std::shared_ptr<Button> btnStartNextHabit;
  std::shared_ptr<ui::PopUpButton> popupBtnHabits;
  std::shared_ptr<ui::TextField> lblQuestion;
  std::shared_ptr<ui::TextField> lblDescription;
  std::shared_ptr<ui::TextField> lblTitle;
  std::shared_ptr<ui::TextField> lblSelectionResult;

  std::vector<std::string> arrRandomPhraseRightChoice;
  std::vector<std::string> arrRandomPhraseWrongChoice;
  std::string questionText = "You just completed <LAST_HABIT_NAME>. What habit will you do next?";
  int64_t nextHabitIndex = 0;
  std::vector<std::string> arrHabitNames;

  void resetData();
  void popupBtnHabitsClicked(void* sender = nullptr);
  void btnStartNextHabitClicked(void* sender = nullptr);

 private:
  // The running routine's list, nullptr outside a routine.
  const std::vector<habit>* routine() const;
  // The habit that comes next, nullptr when nextHabitIndex lies outside the routine.
  const habit* nextHabit() const;
};

}  // namespace app
