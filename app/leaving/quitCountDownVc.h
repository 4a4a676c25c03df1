#pragma once
// The quit count-down (scene "quitCountDownVc"; its root view is named "quitCountDownVc"): the
// first screen of the quit window, ten seconds to change one's mind before the reason screen.
//
// Promises (main queue only):
//  - resetData(), once the quit window shows this screen: with any value stored under the
//    password key, this screen's own gate (made on first need) is laid over it, 00:10 shows and
//    nothing counts until the gate calls startTimer(); else startTimer() at once.
//  - startTimer() shows 00:10 and counts down (count_down.h); at 00:00 the quit window's content
//    becomes the quit reason screen, which is reset.
//  - btnCancelAbortClicked stops the count and closes the quit window; nothing else changes, and
//    a hand-over already on its way does nothing.
//  - Texts from the "quitInfo" section (count_down_screen.h).
#include <memory>

#include "app/leaving/count_down_screen.h"
#include "platform/ui/geometry.h"

namespace app {

inline constexpr int64_t kQuitCountDownSeconds = 10;
// The quit window's content size on a display of `screen`: most of it (at least 600 x 440), so its
// screens are laid out at the sizes of the screens that cover a display.
ui::Size quitWindowSize(const ui::Rect& screen);

class quitCountDownVc : public countDownScreen {
 public:
  quitCountDownVc();
  void resetData();
  void startTimer();
  // The address is only shown.
  void btnEmaiClicked(void* = nullptr) {}
  void btnCancelAbortClicked(void* sender = nullptr) override;

  // This screen's own password gate, made on first need.
  std::shared_ptr<class enterPasswordVc> enterPasswordVcObj;
};

// Makes `screen` the quit window's content, the window sized by quitWindowSize for its display
// (else the first) and centred on it. Returns the window's controller (nullptr when it cannot be made).
std::shared_ptr<class commonWindowController> setQuitWindowContent(
    std::shared_ptr<ui::ViewController> screen);

}  // namespace app
