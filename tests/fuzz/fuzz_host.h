#pragma once
// The simulated machine the harnesses read their documents on: one per process, made on first use
// and installed as os::Host, so an input costs a read and not a machine. Its files lie under
// $TMPDIR (scripts/fuzz.sh points that at memory: every defaults change is written through).
#include "app/shared/state.h"
#include "platform/sim/sim_host.h"
#include "tests/fuzz/fuzz_checks.h"

namespace fuzz {

inline sim::SimHost& host() {
  static sim::SimHost machine;
  return machine;
}

// A fresh program state and an empty transcript for the next input.
inline sim::SimHost& freshHost() {
  sim::SimHost& h = host();
  app::resetProgramState();
  h.clearEvents();
  return h;
}

}  // namespace fuzz
