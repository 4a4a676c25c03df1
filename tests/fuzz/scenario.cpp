// The quorvel-sim scenario reader: any text is a scenario or an error naming its key path.
#include "tools/quorvel-sim/scenario.h"

#include <cstdint>
#include <optional>
#include <string>

#include "tests/fuzz/fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  const std::optional<simtool::Scenario> scenario =
      simtool::parseScenarioText(fuzz::text(data, size), &error);
  fuzz::require(scenario.has_value() == error.empty(),
                "a scenario is refused with its reason, and only then");
  return 0;
}
