#pragma once
// The program's own options, answered before anything else runs (no host, no lock, no file).
//
// Promises:
//  - No argument: nullopt, the program runs.
//  - "-h" or "--help": the usage on the standard output, status 0. "--version": "quorvel <version>"
//    on the standard output, status 0. Help wins over the version when both are given.
//  - Any other argument, also beside those: "quorvel: unknown option '<it>'" (or "unexpected
//    argument" for one without a leading '-'), then the usage, on the standard error, status 2.
//  The usage is one screen: at most 24 lines of at most 79 columns.
#include <optional>
#include <string>
#include <vector>

namespace linuxhost {

// The exit status of a wrong option or argument.
inline constexpr int kUsageExitStatus = 2;

std::string usageText();
// The exit status once the options have been answered, or nullopt to run the program.
std::optional<int> answerCommandLine(const std::vector<std::string>& arguments, const std::string& version);

}  // namespace linuxhost
