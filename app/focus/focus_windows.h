#pragma once
// The windows of a focus block as the focus screens open and close them, for the block to be made
// with (app/main_storyboard.cpp makes it).
//
// Promises (main queue):
//  - Each step acts only on a window that shows (the completion window's rows, the Pomodoro
//    window's close); showCompletion brings the completion window up, not closable, in front.
#include "app/focus/focus_block.h"

namespace app {

FocusBlockWindows& focusBlockWindows();

}  // namespace app
