#pragma once
// The "Main" storyboard: every screen and window scene, each under its class name. Every
// instantiation makes a new controller ("commonWindowController" serves several windows so).
#include "platform/ui/storyboard.h"

namespace app {

// Registers every scene of "Main"; registering again changes nothing.
void registerMainStoryboard();
// ui::Storyboard::named("Main"), its scenes registered the first time.
ui::Storyboard& mainStoryboard();

}  // namespace app
