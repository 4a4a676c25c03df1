#pragma once
// The focus abort screen (scene "abortingFocusModeVc"; its root view is named
// "abortingFocusModeVc"), shown in the focus window: it names the running focus type, asks why
// the block is left, and keeps "Abort Focus" disabled for a ten-second wait.
//
// Promises (main queue only):
//  - ResetData, each time the screen is shown: remembers the focus type that is on (the last entry
//    of arrFocusType whose "isOn" is true, its name, "" when it has no text name, and index; with
//    none on, "" and -1), titles the screen with titleText, every "<FOCUSTYPE>" replaced by that
//    name, sizes the window to the screen and starts the wait afresh from 00:10.
//  - The wait (count_down.h): "Abort Focus" disabled and the remaining time shown; ten seconds
//    later the button is enabled and the time hidden. A tick that finds the window closed stops
//    the wait for good.
//  - Cancel stops the wait and closes the window; nothing else changes.
//  - Abort Focus with no type on only closes the window. Otherwise the pop-up's index decides:
//    0 and 2 end the block as aborted, 1 as finished (its completion questions follow); then the
//    line "Focus mode abort clicked with reason - <reason>", one "focus mode abort" row, and the
//    window closes. Log line and row carry the built-in English reason, never the item's title.
//  - Texts from the section "focusInfo", inner object "abortingFocusModeInfo", once, on the first
//    load; the pop-up's selection stays between showings.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/controls/Button.h"
#include "app/controls/count_down.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/controller.h"
#include "platform/ui/geometry.h"
#include "platform/ui/popup.h"
#include "platform/ui/text_field.h"

namespace app {

inline constexpr int64_t kAbortFocusWaitSeconds = 10;
// The focus window's content size while this screen shows.
inline constexpr ui::Size kAbortFocusWindowSize{600, 360};
// The reasons the statistics row and the log line carry, by pop-up index.
inline constexpr const char* kAbortFocusReasons[3] = {
    "Focus mode is not working properly.", "I achieved what I wanted to too early.", "I have an emergency"};

class abortingFocusModeVc : public ui::ViewController {
 public:
  void loadView() override;
  void viewDidLoad() override;

  void ResetData();
  void startTimer();
  void btnCancelClicked(void* sender = nullptr);
  void btnAbortFocusClicked(void* sender = nullptr);

  // Outlets.
  std::weak_ptr<ui::TextField> lblSeconds;
  std::weak_ptr<Button> btnAbortFocus;
  std::weak_ptr<Button> btnCancel;
  std::weak_ptr<ui::TextField> lblQuestionFirst;
  std::weak_ptr<ui::TextField> lblTitle;
  std::weak_ptr<ui::PopUpButton> popUpBtnAbortReasons;

  // The wait; its elapsed seconds and length stand for the screen's own count.
  CountDown countDown;
  std::string titleText = "Aborting Focus type - <FOCUSTYPE>";
  std::vector<std::string> arrReasons{kAbortFocusReasons[0], kAbortFocusReasons[1], kAbortFocusReasons[2]};
  std::string focusName;
  int64_t focusIndex = -1;

 private:
  // One tick's label; the wait stops when the window has been closed meanwhile.
  void performTimerCount(int64_t remaining);
  void closeWindow();
};

}  // namespace app
