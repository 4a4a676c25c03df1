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

// Ends the program as its own relaunch does (a running focus block handed over to the next
// instance, which the host starts); false, and nothing done, while no application runs.
bool relaunch();

// The status menu's rows a start with an option asks for (the desktop entry's actions), where no
// status item may show.
enum class MenuRow { startFocus, preferences, exportStatistics, quit, reactivate };
// Does what a click on the row does, by the same road: the first focus type's row, Preferences,
// Export Statistics, Quit (its guarded count-down), Reactivate (nothing while the program is on,
// when the menu has no such row); nothing while the menu would not open. Asked before start-up
// has given the status item its action, the row waits for that moment (menuRowsReady()).
void chooseMenuRow(MenuRow row);
// Start-up is over: the rows asked for meanwhile are done, in their order, and later ones at once.
void menuRowsReady();

// What the blocking window shows, as the case names of currentState and currentAction; nullopt
// while no program instance runs.
std::optional<std::pair<std::string_view, std::string_view>> screenState();

}  // namespace app
