#pragma once
// The record of a finished habit or break activity: its statistics row, or, when the step logs a
// quantity, the quantity screen over the blocking window, which writes the row once a count is
// given. Main queue.
#include <optional>
#include <string>

#include "app/shared/state.h"

namespace app {

struct FinishedStep {
  // _MORNING_HABIT_, _EVENING_HABIT_ or _ACTIVITY_: the row's log type.
  CURRENTSTATE routine;
  std::string name;
  int64_t durationSeconds = 0;
  bool logQuantity = false;
  std::optional<std::string> quantityQuestion;
};

// "morning routine", "evening routine", "break"; "" for any other state.
const char* logTypeOf(const std::optional<CURRENTSTATE>& state);
// When the step that just ended began, as the rows write it ("" when none has run).
std::string stepStartTimeText();
void recordFinishedStep(const FinishedStep& step);

}  // namespace app
