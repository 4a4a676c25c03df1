#pragma once
// What a screen asks of a password gate laid over it, without knowing the gate's screen
// (enterPasswordVc): the gate's view is found by its name among the covered view's subviews.
// Main queue.
#include "platform/ui/controller.h"
#include "platform/ui/view.h"

namespace app {

// The name of a gate's root view.
inline constexpr const char* kPasswordGateViewName = "enterPasswordVc";

// Takes down a gate laid over `host` (any instance's; none is made here).
void takeDownPasswordGate(ui::View& host);

// Whether a password is stored and a gate's view (any instance's, looked at, never made here) is
// a direct subview of `host`'s view: the screen beneath cannot be driven then.
bool passwordGateCovers(ui::ViewController& host);

}  // namespace app
