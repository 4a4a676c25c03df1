#pragma once
// The quit reason screen (scene "quittingConfirmVc"; its root view is named "quittingConfirmVc"):
// the quit window's last screen, a pop-up of a prompt and three reasons, no way back.
//
// Promises (main queue only):
//  - Reasons act on the pop-up item's index, never its title; log lines, rows and the post carry
//    the built-in English reasons.
//  - 1 "I've got an emergency": the pop-up locks and five seconds count down at once.
//  - 2 "The app is broken" and 3 "Something else": the text view and the e-mail field are emptied;
//    Quit is enabled exactly while the text view holds text; its press locks the pop-up and starts
//    the five seconds. Once under way nothing on the screen starts a second wait or post.
//  - The end: the line "App Quit - <reason>"; 1 and 3 write one "Quit" row (3 with the typed text as
//    feedback) and quit at once; 2 writes no row, posts the typed text and address to the web hook
//    and quits once the post has ended, whatever its outcome (the client's time-outs bound it).
//  - Quitting is AppDelegate::menuItem_Quit(). Typed text reaches no log.
#include <memory>
#include <string>
#include <vector>

#include "app/controls/count_down.h"
#include "app/leaving/reason_screen.h"
#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/popup.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"

namespace app {

inline constexpr int64_t kQuitWaitSeconds = 5;

class quittingConfirmVc : public reasonScreen {
 public:
  void loadView() override;
  void viewDidLoad() override;

  // Outlets (the top's are reasonScreen's).
  std::shared_ptr<ui::ScrollView> scrollView;
  std::shared_ptr<ui::TextView> textView;
  std::shared_ptr<ui::TextField> textFieldEmail;
  std::shared_ptr<ui::Button> btnQuit;
  std::shared_ptr<ui::TextField> lblTitleEmail;
  std::shared_ptr<ui::TextField> lblTimer;
  std::shared_ptr<ui::TextField> lblDescription;

  CountDown countDown;
  std::vector<std::string> allReasons;
  std::string dropDown_1_Description;
  std::string dropDown_2_Description;
  std::string dropDown_3_Description;
  std::string dropDown_2_FinalDescription;
  std::string dropDown_3_FinalDescription;

  void resetData();
  void textDidChange(ui::TextView& view);
  void popUpBtnReasonsClicked(void* sender = nullptr) override;
  void startTimer();
  void btnQuitClicked(void* sender = nullptr);

 private:
  // The six controls that change with the step; the others always show.
  void showStep(bool typing, bool waiting);
  void waitWith(const std::string& description);
  void endOfWait();
  bool underWay_ = false;
};

}  // namespace app
