#pragma once
// A table of the reasons something scheduled does not happen now, asked in order.
//
// Promises:
//  - firstClosedGate() asks every condition afresh, in table order; the first closed one decides.
#include <vector>

namespace app {

struct Gate {
  bool (*closed)();
  const char* log;
  // It is asked again later (a call or a kept-awake display ends by itself).
  bool retry;
  // The status button shows the call look.
  bool callStyle;
};
using GateTable = std::vector<Gate>;

const Gate* firstClosedGate(const GateTable& gates);

}  // namespace app
