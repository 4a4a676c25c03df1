#pragma once
// The focus-completion screen (scene "focusCompletedVc"; its root view is named
// "focusCompletedVc"), shown in the end-of-focus window after a block ends as finished: the
// focus type, the intention written at the start, and two free-text questions.
//
// Promises (main queue only):
//  - Texts from the section "focusInfo", inner object "focusCompletedInfo", once, on the first
//    load.
//  - resetData(name, fromShutOff) fills the screen for one finished block: the name kept in
//    currentFocusModeName, both answers emptied, the subtitle subTitleText with every
//    "<FOCUSTYPE>" replaced by the name, the intention whatToAchieveInFocusBlock; the window is
//    sized to the screen.
//  - The button writes one "focus block" row with the answers as typed (the statistics writer
//    quotes what needs it), offers the Pomodoro window 300 s later after a Pomodoro block (a
//    delayed perform nothing cancels), and closes the window.
//  - recordUnansweredBlock: while the end-of-focus window is visible, the last block's "focus
//    block" row (work achieved: its planned minutes, " of ", its name) is written and the window
//    closed.
//  - recordAnswersAsTyped, for the next block's start, the night and the program's end, which the
//    window would not outlast: the same, but with the answers as typed when either holds text.
#include <memory>
#include <string>

#include "app/controls/Button.h"
#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/geometry.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"

namespace app {

// The end-of-focus window's content size while this screen shows.
inline constexpr ui::Size kFocusCompletedWindowSize{640, 560};
// How long after a Pomodoro block's answers the Pomodoro window is offered again.
inline constexpr double kPomodoroOfferAfterAnswers = 300.0;

class focusCompletedVc : public ui::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;

  void resetData(const std::string& focusModeName, bool fromShutOff);
  void btnTakeBreakClicked(void* sender = nullptr);
  // True when it wrote the row.
  bool recordUnansweredBlock();
  bool recordAnswersAsTyped();

  // Outlets.
  std::weak_ptr<ui::TextField> lblTitle;
  std::weak_ptr<ui::TextField> lblSubTitle;
  std::weak_ptr<ui::TextField> lblQuestionFirst;
  std::shared_ptr<ui::TextView> textViewAchieve;
  std::weak_ptr<ui::TextField> lblQuestionSecond;
  std::shared_ptr<ui::TextView> textViewDistractions;
  std::weak_ptr<Button> btnTakeBreak;
  std::weak_ptr<ui::TextField> lblIntentionWas;
  std::shared_ptr<ui::TextView> textViewIntention;

  std::string currentFocusModeName;
  std::string subTitleText = "You have successfully completed the focus block - <FOCUSTYPE>";
  std::string buttonTakeBreakText = "Take a 5 minute break";
};

}  // namespace app
