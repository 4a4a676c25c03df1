#pragma once
// The program as its outside sees it: what a host starts (the real one in src/main.cpp, the
// simulated one in the tests and tools) and the blocking window's screen state they read.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/application.h"

namespace app {

// The program as a host starts it: its state reset and its application delegate.
ui::Program quorvelProgram();

// What a second start asks of this instance when none of its windows shows: its preferences, as
// the status menu's item opens them (the way to them where the desktop shows no status item); or,
// where no status item shows and the program is off, the status menu's Reactivate, its only way
// back on.
void answerSecondStart();

// What the blocking window shows, as the case names of currentState and currentAction; nullopt
// while no program instance runs.
std::optional<std::pair<std::string_view, std::string_view>> screenState();

}  // namespace app
