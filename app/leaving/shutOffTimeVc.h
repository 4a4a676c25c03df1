#pragma once
// The night shut-off screen (scene "shutOffTimeVc"; its root view is named "shutOffTimeVc"): the
// wind-down view until the start time, and the one way out, the emergency unlock.
//
// Promises (main queue only; the steps are shut_off_steps.h's):
//  - Each time the view is put in place it shows the wind-down view, step 0. Texts: built-in
//    English first, then the "shutOffTimeInfo" section's strings; "<SHUTOFFTIME>" and then
//    "<STARTTIME>" become the times as HH:MM (an unset time 00:00) in every text it shows.
//  - Get access now: the password gate when a password is stored, else the emergency view and a
//    30-second reflection. Cancel stops the reflection before anything else, so a Cancel on the
//    tick that ends it never unlocks, and puts the screen in place anew.
//  - After the reflection the button reads Unlock. Unlock is taken once: the button goes at the
//    press, "Shutdown skipped" is posted with the explanation (an empty e-mail address), and
//    five seconds later the blocking window unlocks until the next start time, whatever the
//    post's outcome.
//  - A count-down stops when the screen leaves the window (the night ended under it).
#include <cstdint>
#include <memory>
#include <string>

#include "app/controls/count_down.h"
#include "app/leaving/shut_off_steps.h"
#include "app/routine/hand_overs.h"
#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "platform/ui/view.h"

namespace app {

inline constexpr int64_t kShutOffReflectionSeconds = 30;
inline constexpr int64_t kShutOffUnlockingSeconds = 5;
inline constexpr const char* kShutdownSkippedReason = "Shutdown skipped";

class shutOffTimeVc : public ui::ViewController {
 public:
  void loadView() override;
  void viewWillAppear() override;
  void viewWillDisappear() override;

  // Outlets. titleCenter holds the title block's offset from the centre: 80 in the wind-down
  // view, 0 from the emergency view on; the column places the block itself.
  std::shared_ptr<ui::Constraint> titleCenter;
  std::shared_ptr<ui::ImageView> imgViewGif;
  std::shared_ptr<ui::TextField> lbltimer;
  std::shared_ptr<ui::ScrollView> scrollView;
  std::shared_ptr<ui::TextField> lbl2;
  std::shared_ptr<ui::Button> btnUnlock;
  std::shared_ptr<ui::TextView> textView;
  std::shared_ptr<ui::Button> btnGetAccessNow;
  std::shared_ptr<ui::TextField> lblSubTitle;
  std::shared_ptr<ui::TextField> lblTitle;

  ShutOffSteps steps;
  CountDown countDown;
  int64_t step() const { return steps.step(); }

  void resetView();
  void btnGetAccessNowClicked(void* sender = nullptr);
  // The emergency view and its 30-second reflection; the password gate calls it once the password is given.
  void getAccessNowClicked();
  void btnUnlockClicked(void* sender = nullptr);
  void startTimer(int64_t duration);

 private:
  void render(ShutOffEffect effect);
  void showWindDown();
  void showEmergency();
  void relock();
  void offerUnlock();
  void startUnlocking();
};

// The night's side of the blocking window: the shut-off screen it shows (shutOffTimeVcObj).
ScreenHandOver& shutOffHandOver();

}  // namespace app
