#pragma once
// The abort count-down (scene "abortingCountDownVc"; its root view is named "abortingCountDownVc"):
// ten seconds to reflect before the reason screen, with a button that backs out of the abort.
//
// Promises (main queue only):
//  - startTimer() shows 00:10 and counts down (count_down.h); at 00:00 the blocking window shows
//    the reason screen. btnCancelAbortClicked stops the count first, then returns to the screen
//    the abort left; a stopped count never ends.
//  - Texts once, from the built-in English ones and the "abortInfo" section; the mascot each
//    time the screen shows, none under kIsReducedMotion.
#include <memory>

#include "app/leaving/count_down.h"
#include "platform/ui/control.h"
#include "platform/ui/controller.h"

namespace app {

inline constexpr int64_t kAbortCountDownSeconds = 10;

class abortingCountDownVc : public ui::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear() override;

  // Outlets.
  std::shared_ptr<ui::ImageView> imgViewGif;
  std::shared_ptr<ui::TextField> lblTitle;
  std::shared_ptr<ui::TextField> lblSeconds;
  std::shared_ptr<ui::TextField> lblSubtile;
  std::shared_ptr<ui::TextField> lblMessage;
  std::shared_ptr<ui::Button> btnCancelAbort;
  std::shared_ptr<ui::TextField> lblEmailId;
  std::shared_ptr<ui::TextField> lblPleaseEmail;

  CountDown countDown;

  void startTimer();
  void btnCancelAbortClicked(void* sender = nullptr);
};

}  // namespace app
