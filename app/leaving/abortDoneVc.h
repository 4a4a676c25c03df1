#pragma once
// The abort's last screen (scene "abortDoneVc"; its root view is named "abortDoneVc"): says the
// application stays quiet until reactivated, waits five seconds with no label and no button, then
// deactivates (ViewController::disableApp, which relaunches disabled); a wait whose screen another
// took the place of (the morning at a wake), or that a sleep carried into the next working day
// (AbortWait), deactivates nothing. Main queue only.
#include <memory>

#include "app/controls/count_down.h"
#include "app/leaving/abort_road.h"
#include "platform/ui/control.h"
#include "platform/ui/controller.h"
#include "platform/ui/image_view.h"
#include "platform/ui/text_field.h"

namespace app {

inline constexpr int64_t kAbortDoneSeconds = 5;

class abortDoneVc : public ui::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear() override;
  void viewWillDisappear() override;

  // Outlets.
  std::shared_ptr<ui::ImageView> imgViewGif;
  std::shared_ptr<ui::TextField> lblTitle;
  std::shared_ptr<ui::TextField> lblSubTitle;

  CountDown countDown;

  void startTimer();

 private:
  AbortWait wait_;
};

// The mascot of the leaving screens: "Crying_small" animated, none under kIsReducedMotion.
void showCryingMascot(ui::ImageView& view);

}  // namespace app
