#pragma once
// The abort's reason screen (scene "abortingConfirmVc"; its root view is named "abortingConfirmVc"):
// a pop-up of a prompt and four reasons, one panel per reason, no way back.
//
// Promises (main queue only):
//  - Reasons act on the pop-up item's index, never its title; rows and posts carry the built-in
//    English reasons.
//  - 1 "I've got an emergency": the pop-up locks and five seconds count down; then the deadline
//    now + 4 hours, the log line, the row, and the deactivation (no abort-done screen); on the
//    evening routine the night is postponed to the next start time first (abort_road.h). The
//    count ends with the screen: once another screen took its place (the morning at a wake), or
//    a sleep carried it into the next working day (AbortWait), its end does nothing.
//  - 2 "The app is broken": needs typed text; the post goes to the web hook (the address always
//    passed, "" included); its button and the pop-up are disabled from the press, so the reason
//    stays, and the abort-done screen follows once the post has ended whatever its outcome (the
//    client's time-outs bound it), only while this showing of the screen is still up.
//  - 3 "My habits are too hard": the shortened routine or giving up the routines.
//  - 4 "Something else": needs typed text; one row with it as feedback, then the abort-done screen.
#include <memory>
#include <string>
#include <vector>

#include "app/controls/count_down.h"
#include "app/leaving/abort_road.h"
#include "app/leaving/reason_screen.h"
#include "platform/ui/box.h"
#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/popup.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"

namespace app {

inline constexpr int64_t kEmergencyWaitSeconds = 5;
inline constexpr double kEmergencyDeactivationSeconds = 4 * 3600;

class abortingConfirmVc : public reasonScreen {
 public:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillDisappear() override;

  // Outlets (the top's are reasonScreen's).
  std::shared_ptr<ui::TextField> lblTitleEmailFourthBox;
  std::shared_ptr<ui::Button> btnDontWantRoutine_boxHabit;
  std::shared_ptr<ui::Button> btnStartSmall_boxHabit;
  std::shared_ptr<ui::TextField> lblTitleEmailSecondBox;
  std::shared_ptr<ui::Button> btnDeactivate_boxSomethingElse;
  std::shared_ptr<ui::TextView> textViewSomethingElse;
  std::shared_ptr<ui::TextField> textFieldEmail_SomethingELse;
  std::shared_ptr<ui::Button> btnDeactivateAppBroken;
  std::shared_ptr<ui::TextField> textFieldEmailAppBroken;
  std::shared_ptr<ui::TextView> textViewAppBroken;
  std::shared_ptr<ui::TextField> lblTimerEmergency;
  std::shared_ptr<ui::TextField> lblDescriptionFourthBox;
  std::shared_ptr<ui::TextField> lblDescriptionThirdBox;
  std::shared_ptr<ui::TextField> lblDescriptionSecondBox;
  std::shared_ptr<ui::TextField> lblDescriptionFirstBox;
  std::shared_ptr<ui::Box> boxSomethingElse;
  std::shared_ptr<ui::Box> boxHabitsHard;
  std::shared_ptr<ui::Box> boxAppBroken;
  std::shared_ptr<ui::Box> boxEmergency;

  CountDown countDown;
  std::vector<std::string> allReasons;

  void resetData();
  void popUpBtnReasonsClicked(void* sender = nullptr) override;
  void textDidChange(ui::TextView& textView);
  void startTimer();
  void btnDeactivateAppBrokenClicked(void* sender = nullptr);
  void btnStartSmallClicked(void* sender = nullptr);
  void btnDontWantRoutine_boxHabitClicked(void* sender = nullptr);
  void btnDeactivate_boxSomethingElseClicked(void* sender = nullptr);

 private:
  AbortWait wait_;
  void showPanel(ui::Box* panel);
  bool postInFlight_ = false;
  // Counts the showings, so a post's end knows whether its own showing is still up.
  uint64_t showing_ = 0;
};

}  // namespace app
