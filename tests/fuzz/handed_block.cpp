// A focus block handed over on disk to a relaunch, as any property list in the defaults file may
// hold it: a record that reads holds times in order (by its clocks in this boot, by the wall clock
// elsewhere), and the row it can still give is never negative, never past its plan, and never
// longer than the time since its start allows.
#include "app/focus/handed_block.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "app/focus/focus_block.h"
#include "platform/os/plist.h"
#include "platform/os/value.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

// 2024-01-02 10:30:00 UTC, the moment of the relaunch, an hour into the boot "fuzz".
constexpr double kNow = 1704191400;
constexpr double kAwake = 3000;
constexpr double kSinceBoot = 3600;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<os::Value> record = os::plistFromAny(fuzz::text(data, size));
  if (!record) return 0;
  const os::Date now{kNow};
  const std::optional<app::HandedBlock> b =
      app::readHandedBlock(*record, {.wall = now, .boot = "fuzz", .awake = kAwake, .sinceBoot = kSinceBoot});
  if (!b) return 0;
  fuzz::require(std::isfinite(b->start.secondsSince1970), "its start is a time");
  fuzz::require(b->minutes >= 0 && b->minutes <= app::kLongestBlockMinutes, "its minutes are a block's");
  const bool thisBoot = b->clocks && b->clocks->boot == "fuzz";
  if (b->clocks) {
    const app::HandedBlock::Clocks& c = *b->clocks;
    for (double reading : {c.startAwake, c.startSinceBoot, c.handedAwake, c.handedSinceBoot})
      fuzz::require(std::isfinite(reading) && reading >= 0, "its clock readings are real");
  }
  if (thisBoot) {
    const app::HandedBlock::Clocks& c = *b->clocks;
    fuzz::require(c.startSinceBoot <= c.handedSinceBoot && c.handedSinceBoot <= kSinceBoot &&
                      c.startAwake <= c.handedAwake && c.handedAwake <= kAwake,
                  "in this boot it was handed over between its start and now");
  } else {
    fuzz::require(!(now < b->start), "it started before now");
    fuzz::require(!b->handedAt || (!(*b->handedAt < b->start) && !(now < *b->handedAt)),
                  "it was handed over between its start and now");
  }
  const int64_t seconds = app::handedSecondsDone(*b);
  fuzz::require(seconds >= 0, "its row is never negative");
  const double plan = b->meeting ? 0 : static_cast<double>(b->minutes) * 60.0;
  if (plan > 0) fuzz::require(static_cast<double>(seconds) <= plan, "its row is never past its plan");
  const double bound = thisBoot ? kAwake : now.since(b->start) + app::kHandedWallStraySeconds;
  fuzz::require(static_cast<double>(seconds) <= bound + 1,
                "its row is no longer than the time since its start allows");
  return 0;
}
