#pragma once
// The abort count-down (scene "abortingCountDownVc"; its root view is named "abortingCountDownVc"):
// ten seconds to reflect before the reason screen, with a button that backs out of the abort.
//
// Promises (main queue only):
//  - startTimer() shows 00:10 and counts down (count_down.h); at 00:00 the blocking window shows
//    the reason screen. btnCancelAbortClicked stops the count first, then returns to the screen
//    the abort left; a stopped count never ends.
//  - Texts from the "abortInfo" section (count_down_screen.h).
#include "app/leaving/count_down_screen.h"

namespace app {

inline constexpr int64_t kAbortCountDownSeconds = 10;

class abortingCountDownVc : public countDownScreen {
 public:
  abortingCountDownVc();
  void startTimer();
  void btnCancelAbortClicked(void* sender = nullptr) override;
};

}  // namespace app
