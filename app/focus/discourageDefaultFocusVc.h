#pragma once
// The sheet that discourages the default focus type (scene "discourageDefaultFocusVc"; its root
// view is named "discourageDefaultFocusVc"), presented on the focus start screen or the Pomodoro
// screen: give up, or insist and wait five seconds.
//
// Promises (main queue only):
//  - isDiscourageDefaultFocusVcVisible is true from viewWillAppear to viewWillDisappear.
//  - resetData, right after each presentation: the question, both choices, no time.
//  - Insisting: no choice left, the good-luck title, five seconds counted down (count_down.h);
//    then the sheet dismisses itself and, while the Pomodoro window is loaded and visible, the
//    Pomodoro block starts.
//  - Giving up dismisses the sheet, and closes the focus start window when the sheet sat on it.
//  - A cover coming up (cancelSheet) gives up for the user, also during the wait, which then
//    starts nothing.
//  - Choice texts from the section "focusInfo", inner object "discourageDefaultFocusInfo", once,
//    on the first load; the two titles are looked up each time they are set.
#include <cstdint>
#include <memory>

#include "app/controls/Button.h"
#include "app/controls/count_down.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/controller.h"
#include "platform/ui/geometry.h"
#include "platform/ui/text_field.h"

namespace app {

inline constexpr int64_t kDiscourageWaitSeconds = 5;
inline constexpr ui::Size kDiscourageSheetSize{640, 380};

class discourageDefaultFocusVc : public ui::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear() override;
  void viewWillDisappear() override;

  void resetData();
  void btnShutupClicked(void* sender = nullptr);
  void btnCancelClicked(void* sender = nullptr);
  void cancelSheet() override;
  void startTimer();

  // Outlets. Each label is its button's text: it lies under the button, which shows the same.
  std::weak_ptr<ui::TextField> lblTimer;
  std::weak_ptr<ui::TextField> lblShutUp;
  std::weak_ptr<ui::TextField> lblCancel;
  std::weak_ptr<Button> btnCancel;
  std::weak_ptr<Button> btnShutUp;
  std::weak_ptr<ui::TextField> lblTitle;

  // The wait; its elapsed seconds and length stand for the sheet's own count.
  CountDown countDown;

 private:
  void showChoices(bool shown);
  void endOfWait();
  void giveUp();
};

}  // namespace app
