#pragma once
// The screen between two steps (scene "thirdVc"; its root view is named "thirdVc"): a break's start
// screen, and the finished screen after a habit, a break activity or the breathing exercise.
//
// Promises:
//  - Each fill operation sets the role; btnMainClicked leads on by currentState and, within a
//    break, by lastActivityIndex (-1: the start screen). While the password overlay lies over the
//    blocking window the button does nothing at all.
//  - A habit or activity finish writes its statistics row here, or, when it asks for a quantity,
//    lays the quantity screen over the window, which writes the row on OK (none on Cancel).
//  - A random-choice activity about to start shows the alternative announceAlternative() draws
//    (alternative_choice.h), the one its start runs; without alternatives it is a plain activity.
//    Each fill forgets the alternative announced before it.
//  - Every fill except breathingFinished() first removes a left-over next-habit quiz.
// Main queue only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/shared/records.h"
#include "platform/ui/box.h"
#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/image_view.h"
#include "platform/ui/text_field.h"

namespace app {

class thirdVc : public ui::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;

  // Outlets.
  std::shared_ptr<ui::Box> boxBg;
  std::shared_ptr<ui::TextField> lblSubTitle;  // inside boxBreathingFinished
  std::shared_ptr<ui::Box> boxBreathingFinished;
  std::shared_ptr<ui::Button> btnMain;
  std::shared_ptr<ui::TextField> lblTitle;
  std::shared_ptr<ui::ImageView> imgViewGif;
  std::shared_ptr<ui::TextField> lblProgress;

  // The last quiz draw, 0...5; 5 makes the main button open the next-habit quiz.
  int64_t randomIntToRememberNextHabit = 0;
  int64_t lastHabitIndex = -1;
  // -1 while the break's start screen shows.
  int64_t lastActivityIndex = -1;

  // The main button's action (sender ignored); also the Return key's and the quiz's start.
  void btnMainClicked(void* sender = nullptr);

  // Fill operations, called by the blocking window's controller.
  void breathingFinished();
  void morningHabitFinished(int64_t index);
  void eveningHabitFinished(int64_t index);
  void startBreakActivity();
  void activityFinished(int64_t index);
  // The main button unlocks the machine: the routine or break is over, nothing is left to abort.
  bool offersUnlock() const { return offersUnlock_; }

 private:
  void habitFinished(bool morning, int64_t index);
  void clearLeftOverQuiz();
  void openNextHabitQuiz();
  // The name to show for `activity`: a random choice's announced alternative.
  std::string chooseShownName(const breakActivity& activity);
  void setMainTitle(const std::string& text);
  void offerUnlock();
  bool offersUnlock_ = false;
};

}  // namespace app
