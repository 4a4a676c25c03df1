#pragma once
// The reasons the automatic Pomodoro offer does not show now, in the order they are asked: a
// running focus block, a call (the microphone, else a camera), a meeting keeping the display
// awake, the focus start window on screen, an ended block's unanswered questions on screen, then
// the hours after the shut-off time. All but the last ask again later; a call shows the call look.
#include "app/shared/gates.h"

namespace app {

const GateTable& pomodoroOfferGates();

}  // namespace app
