// quorvel-sim SCENARIO.json: runs the program on the simulated machine and prints its transcript.
#include <iostream>
#include <utility>

#include "app/shell/program.h"
#include "tools/quorvel-sim/runner.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr
        << "usage: quorvel-sim SCENARIO.json\n"
           "Runs the program on the simulated machine and prints its transcript, one JSON object per line.\n";
    return simtool::kExitMalformed;
  }
  simtool::RunOptions options;
  options.stateProbe = app::screenState;
  return simtool::runScenarioFile(argv[1], std::cout, std::cerr, std::move(options));
}
