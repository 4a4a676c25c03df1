#include "app/focus/handed_block.h"

#include <algorithm>
#include <cmath>

#include "app/focus/focus_block.h"

namespace app {

namespace {

bool finiteDate(const std::optional<os::Date>& d) { return d && std::isfinite(d->secondsSince1970); }

}  // namespace

std::optional<HandedBlock> readHandedBlock(const os::Value& handed, const MachineNow& now) {
  const os::Date nowWall = now.wall;
  const auto read = [&](const char* key) { return handed.find(key); };
  const os::Value* nameValue = read(kHandedName);
  const os::Value* startValue = read(kHandedStart);
  const std::string* name = nameValue ? nameValue->asString() : nullptr;
  std::optional<os::Date> start = startValue ? startValue->asDate() : std::nullopt;
  if (!name || !finiteDate(start)) return std::nullopt;
  HandedBlock b{.name = *name, .start = *start};
  if (const os::Value* v = read(kHandedEnd)) {
    b.plannedEnd = v->asDate();
    if (!finiteDate(b.plannedEnd)) return std::nullopt;
  }
  if (const os::Value* v = read(kHandedMinutes)) {
    std::optional<int64_t> m = v->asInt();
    if (!m) return std::nullopt;
    b.minutes = *m;
  }
  if (const os::Value* v = read(kHandedIntention); v && v->asString()) b.intention = *v->asString();
  b.pomodoro = read(kHandedPomodoro) && read(kHandedPomodoro)->asBool().value_or(false);
  if (const os::Value* v = read(kHandedMeeting); v && v->asString()) b.meeting = *v->asString();
  if (const os::Value* v = read(kHandedAt)) {
    b.handedAt = v->asDate();
    if (!finiteDate(b.handedAt)) return std::nullopt;
  }
  // The plan: a meeting's block has none; a timed one ends its minutes after its start.
  if (b.minutes < 0 || b.minutes > kLongestBlockMinutes) return std::nullopt;
  if (b.plannedEnd && std::abs(b.plannedEnd->since(b.start) - static_cast<double>(b.minutes) * 60.0) > 1)
    return std::nullopt;
  // Written before now, the start first, where the wall clock is all there is to go by.
  const auto wallInOrder = [&] {
    return !(nowWall < b.start) && !(b.handedAt && (nowWall < *b.handedAt || *b.handedAt < b.start));
  };

  const os::Value* boot = read(kHandedBoot);
  const char* clockKeys[] = {kHandedStartAwake, kHandedStartSinceBoot, kHandedAtAwake, kHandedAtSinceBoot};
  double readings[4] = {};
  int present = boot ? 1 : 0;
  for (size_t i = 0; i < 4; ++i) {
    const os::Value* v = read(clockKeys[i]);
    if (!v) continue;
    ++present;
    std::optional<double> r = v->asReal();
    if (!r || !std::isfinite(*r) || *r < 0) return std::nullopt;
    readings[i] = *r;
  }
  if (present == 0) {
    if (!wallInOrder()) return std::nullopt;
    // An older version's record, told by the wall clock alone: never longer than its plan allows.
    const double plan = b.meeting ? 0 : static_cast<double>(b.minutes) * 60.0;
    if (b.handedAt && b.handedAt->since(b.start) > plan + kHandedWallStraySeconds) return std::nullopt;
    return b;
  }
  // The program writes the hand-over's wall time beside its clocks; it bounds them.
  if (present != 5 || !boot->asString() || !b.handedAt) return std::nullopt;
  HandedBlock::Clocks c{*boot->asString(), readings[0], readings[1], readings[2], readings[3]};
  const double awake = c.handedAwake - c.startAwake;
  const double real = c.handedSinceBoot - c.startSinceBoot;
  // Awake no longer than it was real, each in order.
  if (awake < 0 || real < 0 || awake > real + 1) return std::nullopt;
  if (!now.boot.empty() && c.boot == now.boot) {
    // This boot's clocks, which no setting of the wall clock moves: none read later than now.
    if (c.handedSinceBoot > now.sinceBoot || c.handedAwake > now.awake) return std::nullopt;
  } else if (!wallInOrder() || std::abs(b.handedAt->since(b.start) - real) > kHandedWallStraySeconds) {
    return std::nullopt;
  }
  b.clocks = c;
  return b;
}

int64_t handedSecondsDone(const HandedBlock& b) {
  const double ran =
      b.clocks ? b.clocks->handedAwake - b.clocks->startAwake : b.handedAt.value_or(b.start).since(b.start);
  const double plan = b.meeting ? 0 : static_cast<double>(b.minutes) * 60.0;
  const double kept = plan > 0 ? std::min(ran, plan) : ran;
  return static_cast<int64_t>(std::trunc(std::max(0.0, kept)));
}

}  // namespace app
