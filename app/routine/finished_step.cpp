/*
 * Turns a finished step into a statistics row, or hands it to the quantity screen when a count is
 * asked for. The start time is read from lastActivityPerformedTime, so the step has to be recorded
 * before the next one overwrites that.
 */
#include "app/routine/finished_step.h"

#include "app/routine/ViewController.h"
#include "app/routine/logQuantityVc.h"
#include "app/shared/local_time_text.h"
#include "app/shared/statistics.h"

namespace app {

const char* logTypeOf(const std::optional<CURRENTSTATE>& state) {
  if (!state) return "";
  switch (*state) {
    case CURRENTSTATE::_MORNING_HABIT_:
      return "morning routine";
    case CURRENTSTATE::_EVENING_HABIT_:
      return "evening routine";
    case CURRENTSTATE::_ACTIVITY_:
      return "break";
    default:
      return "";
  }
}

std::string stepStartTimeText() {
  return lastActivityPerformedTime ? localTimeText(*lastActivityPerformedTime) : "";
}

void recordFinishedStep(const FinishedStep& step) {
  // Whole seconds as plain text, 90 giving "90"; both roads below pass on the same text.
  const std::string duration = std::to_string(step.durationSeconds);
  if (!step.logQuantity) {
    addEntryInCsv({.logType = logTypeOf(step.routine),
                   .activity = step.name,
                   .durationInSeconds = duration,
                   .startTime = stepStartTimeText()});
    // A step that asks for a quantity must not get a row here as well, or it would be counted
    // twice.
    return;
  }
  if (auto main = mainViewControllerObj()) main->showLogQuantityView();
  if (auto quantity = logQuantityVcObj())
    quantity->resetData(step.name, duration, step.quantityQuestion, step.routine);
}

}  // namespace app
