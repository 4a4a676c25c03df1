#pragma once
// The focus start screen (scene "startingFocusModeVc"; root view "startingFocusModeVc"), shown in
// the focus window: how long to focus (hours and minutes), what the block is for, and Start.
//
// Promises (main queue only):
//  - Loading the view sets focusModeStartWindowLodded and the texts: the built-in ones, then
//    those of "focusInfo" / "startingFocusModeInfo" that are texts ("title" into titleText).
//  - Each showing empties the intention.
//  - ResetData closes the Pomodoro window when it has loaded and is visible, remembers the type's
//    index and name, sizes the focus window to the screen and centres it, sets the fields to "00" hours and
//    "20" minutes, enables Start, and titles the screen with titleText, every "<FOCUSTYPE>" replaced by the
//    name. For the default type it presents the discouragement sheet over the screen.
//  - An edit of either number field leaves it at exactly two digits, at most "12" hours and "59"
//    minutes (focusFieldText); Start is enabled unless both read "00".
//  - Where the workspace does not see every application in front, the first ResetData of the run
//    shows lblUnseenApplications, which says that the block cannot hide those it does not see (the
//    intention's box giving it room); every other showing hides it.
//  - Start begins a block of the type for hours × 60 + minutes with the intention typed, through
//    FocusBlock::start, and closes the window.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/controls/Button.h"
#include "platform/ui/button.h"
#include "platform/ui/controller.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"

namespace app {

// What a number field of the start screen reads after an edit that left `typed` in it: the
// integer it begins with (0 when none), at most `largest`, with two digits; a negative one reads
// as `largest`.
std::string focusFieldText(std::string_view typed, int largest);

class startingFocusModeVc : public ui::ViewController {
 public:
  static constexpr int kMostHours = 12;
  static constexpr int kMostMinutes = 59;
  // The focus window's size while it shows this screen.
  static constexpr ui::Size kDesignSize{600, 404};

  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear() override;

  // Prepares the screen for the focus type at `focusModeIndex` of arrFocusType, named `focusTypeName`.
  void ResetData(int64_t focusModeIndex, const std::string& focusTypeName);
  void btnStartFocusClicked(void* sender = nullptr);
  // Either number field changed; another sender is ignored.
  void controlTextDidChange(ui::TextField& object);
  // Presents the discouragement sheet over this screen.
  void showDiscourageFocusView();

  std::weak_ptr<ui::TextField> lblMinute, lblHour, textFieldMinutesValue, textFieldHourValue, lblHowMuchTime;
  std::weak_ptr<Button> btnStartFocus;
  std::weak_ptr<ui::TextField> lblTitle, lblQuestion;
  std::shared_ptr<ui::TextView> textViewQuestion;
  std::weak_ptr<ui::TextField> lblUnseenApplications;
  int64_t focusIndex = 0;
  std::string focusType;
  std::string titleText = "Starting Focus type - <FOCUSTYPE>";

 private:
  std::weak_ptr<ui::View> scrollViewQuestion_;
};

}  // namespace app
