#pragma once
// The layout, texts and count of the two ten-second reflection screens, the abort's and the
// quit's: the mascot, a title, the remaining time, a subtitle, a message, the support address and
// one button that backs out.
//
// Promises (main queue only):
//  - Texts once, on the view's first load: the built-in English ones, then the document's section
//    (a title of its own, the rest from one inner object); a section or inner object that is no
//    object leaves the texts below it built-in. The support address is always emailID.
//  - The mascot each time the screen shows, none under kIsReducedMotion.
//  - countDownFrom() shows the full time at once and counts down (count_down.h); a stopped count
//    never ends, and leaving the window stops it.
#include <cstdint>
#include <memory>

#include "app/controls/count_down.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/controller.h"
#include "platform/ui/image_view.h"
#include "platform/ui/text_field.h"

namespace app {

// Where a reflection screen's texts stand in the interface-text document, and their built-in
// values.
struct CountDownScreenTexts {
  const char* section;
  const char* titleKey;
  const char* title;
  const char* infoKey;
  const char* subTitle;
  const char* cancelKey;
};

class countDownScreen : public ui::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear() override;
  // A screen that leaves its window (the night takes the blocking window) ends nothing later.
  void viewWillDisappear() override;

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

  virtual void btnCancelAbortClicked(void* sender = nullptr) = 0;

 protected:
  countDownScreen(const char* rootName, const CountDownScreenTexts& texts)
      : rootName_(rootName), texts_(texts) {}
  void countDownFrom(int64_t seconds, CountDown::End onEnd);
  // The label as it stands before a count: the full time.
  void showFullTime(int64_t seconds);

 private:
  const char* rootName_;
  CountDownScreenTexts texts_;
};

}  // namespace app
