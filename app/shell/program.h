#pragma once
#include "platform/ui/application.h"

namespace app {

// The program as a host starts it: its state reset and its application delegate.
ui::Program quorvelProgram();

}  // namespace app
