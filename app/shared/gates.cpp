/*
 * Finds the first closed gate; the result points into the caller's table.
 */
#include "app/shared/gates.h"

namespace app {

const Gate* firstClosedGate(const GateTable& gates) {
  for (const Gate& gate : gates)
    if (gate.closed()) return &gate;
  return nullptr;
}

}  // namespace app
