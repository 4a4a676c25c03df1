#pragma once
// The Pomodoro screen (scene "pomodoroVc"; root view "pomodoroVc"): what the user wants to
// achieve in the next 25 minutes, which focus type to use, and "Let's do it", which starts a
// 25-minute block of that type.
//
// Promises (main queue only):
//  - Texts once, on the view's first load (which also sets isPomodoroWindowLodded): the built-in
//    English ones, then every string of the document's section "pomodoroInfo".
//  - Each showing empties the intention, refills the focus types, and closes the focus start
//    window while it shows the focus start screen.
//  - The pop-up holds one item per name (a pop-up's rule: an entry without a name adds none, a
//    repeated name keeps the later entry's item); each item keeps the index of its entry, so the
//    type that starts is always the one whose name is chosen. A refill keeps the type selected
//    before (by its name), also when types above it went; when that type is gone, the default
//    type is selected (the first item when there is none); with nothing selected before, the first.
//  - "Let's do it" does nothing while the default type's discouragement sheet shows or nothing
//    is selected; the default type presents that sheet; any other type starts at once.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/Button.h"
#include "app/controls/underLineButton.h"
#include "app/shared/state_list.h"
#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/popup.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"

namespace app {

inline constexpr int64_t kPomodoroMinutes = 25;

class pomodoroVc : public ui::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear() override;

  void reFillFocusTypeList();
  void popUpBtnFocusTypeClicked(void* sender = nullptr);
  void btnLetsDoItClicked(void* sender = nullptr);
  // Starts the 25-minute block of the chosen type; the discouragement sheet calls it too when the
  // user keeps the default type.
  void pomodoroModeStarted();
  void btnEditFocusModeClicked(void* sender = nullptr);

  // The index in arrFocusType of the selected item's type; nullopt when nothing is selected.
  std::optional<size_t> selectedFocusIndex() const;

  // Outlets.
  std::shared_ptr<ui::TextField> lblTitle;
  std::shared_ptr<ui::TextField> lblQuestionFirst;
  std::shared_ptr<ui::TextField> lblQuestionSecond;
  std::shared_ptr<ui::PopUpButton> popUpBtnFocusType;
  std::shared_ptr<underLineButton> btnEditFocusMode;
  std::shared_ptr<Button> btnLetsDoIt;
  std::shared_ptr<ui::TextView> textViewAchieve;

 private:
  // For each item of the pop-up, its entry's index in arrFocusType.
  std::vector<size_t> itemFocusIndex_;
};

}  // namespace app
