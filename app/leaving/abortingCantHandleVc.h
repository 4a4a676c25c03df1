#pragma once
// The "habits too hard" screen (scene "abortingCantHandleVc"; its root view is named
// "abortingCantHandleVc"), in one of two forms chosen by isViewStartingSmall before resetView:
//  - starting small, after the routines were shortened: feedback, then "Start shortened routine"
//    writes its row and relaunches with the shortened document;
//  - giving up: feedback, then "Deactivate routine + breaks" writes its row and the abort-done
//    screen follows. A shortening that failed shows this form with the failure in place of the
//    description, so nothing claims a reset that did not happen.
// The button is off until some feedback is typed. Main queue only.
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/image_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"

namespace app {

class abortingCantHandleVc : public ui::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear() override;

  // Outlets.
  std::shared_ptr<ui::TextField> lblTitleEmail;
  std::shared_ptr<ui::TextField> lblTitle;
  std::shared_ptr<ui::TextField> lblDescription2;
  std::shared_ptr<ui::Button> btnMain;
  std::shared_ptr<ui::TextField> textFieldEmail;
  std::shared_ptr<ui::TextView> textViewFeedback;
  std::shared_ptr<ui::TextField> lblDescription;
  std::shared_ptr<ui::TextField> lblSubtitle;
  std::shared_ptr<ui::TextField> lblDescription3;
  std::shared_ptr<ui::ImageView> imgViewGif;

  bool isViewStartingSmall = false;

  // `failure`: why the shortening stored nothing (the giving-up form shows it).
  void resetView(bool isAnyHabitRemoved, const std::string& failure = {});
  void textDidChange(ui::TextView& textView);
  void btnMainClicked(void* sender = nullptr);
};

}  // namespace app
