#pragma once
// The simulated machine the harnesses read their documents on: one per process, made on first use
// and installed as os::Host, so an input costs a read and not a machine. Its files lie under
// $TMPDIR (scripts/fuzz.sh points that at memory: every defaults change is written through).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/shared/state.h"
#include "platform/sim/sim_host.h"

namespace fuzz {

inline sim::SimHost& host() {
  static sim::SimHost machine;
  return machine;
}

// The input as text; libFuzzer's bytes are unsigned.
inline std::string_view text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A fresh program state and an empty transcript for the next input.
inline sim::SimHost& freshHost() {
  sim::SimHost& h = host();
  app::resetProgramState();
  h.clearEvents();
  return h;
}

// A property the harness checks: a broken one is a crash libFuzzer keeps the input of.
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

}  // namespace fuzz
