#pragma once
// The program's own options, answered before anything else runs (no host, no lock, no file).
//
// Promises:
//  - No argument: no exit status and no request, the program runs.
//  - "-h" or "--help": the usage on the standard output, status 0. "--version": "quorvel <version>"
//    on the standard output, status 0. Help wins over the version when both are given.
//  - One of the status menu's rows (menuRowOptions(): "--quit", ...) alone: no exit status, and
//    its request, the line the running instance takes for that row ("quit\n"); the program asks
//    the running instance for it, or runs and answers it itself. Beside another row or the version:
//    "quorvel: --<row> goes alone", the usage, status 2 (help still wins).
//  - Any other argument, also beside those: "quorvel: unknown option '<it>'" (or "unexpected
//    argument" for one without a leading '-'), then the usage, on the standard error, status 2.
//  The usage is one screen: at most 24 lines of at most 79 columns.
#include <optional>
#include <string>
#include <vector>

namespace linuxhost {

// The exit status of a wrong option or argument.
inline constexpr int kUsageExitStatus = 2;

// An option that asks for a row of the status menu: its name after "--" is its request's line.
struct MenuRowOption {
  const char* name;  // "quit": the option "--quit", the request "quit\n"
  const char* help;  // its line in the usage
};
const std::vector<MenuRowOption>& menuRowOptions();
// The request line of a row's option name.
std::string menuRowRequest(const MenuRowOption& option);

struct CommandLine {
  // Set once the options have been answered: the program ends with it.
  std::optional<int> exitStatus;
  // A row's request ("" for none) the program is to have answered.
  std::string request;
};

std::string usageText();
CommandLine answerCommandLine(const std::vector<std::string>& arguments, const std::string& version);

}  // namespace linuxhost
