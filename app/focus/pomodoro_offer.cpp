/*
 * Holds the table of conditions that keep the automatic Pomodoro offer from showing, each a test
 * with its log text and two flags. The tests read the app's state when they are called, so the
 * table itself can be built once and shared.
 */
#include "app/focus/pomodoro_offer.h"

#include <memory>

#include "app/controls/commonWindowController.h"
#include "app/controls/view_extensions.h"
#include "app/shared/AVMonitor.h"
#include "app/shared/controllers.h"
#include "app/shared/power_assertions.h"
#include "app/shared/state.h"
#include "app/shared/time_of_day.h"

namespace app {

namespace {
// The camera is asked only while the microphone is idle.
bool inCall() {
  std::shared_ptr<AVMonitor> monitor = avmonitor();
  return monitor->isMicOn() || monitor->isACameraOn();
}
bool startWindowShown() {
  return focusModeStartWindowLodded && shownWindow(startingFocusWindowControllerObj().get());
}
// The ended block's questions wait for their answers; the offer would open over their field.
bool completionWindowShown() { return shownWindow(endingFocusWindowControllerObj.get()) != nullptr; }
}  // namespace

const GateTable& pomodoroOfferGates() {
  // The first flag is whether the offer is tried again later, false for the shut-off hours alone;
  // the second asks for the call look, true for inCall alone. The order of the rows is the order
  // of asking.
  static const GateTable gates = {
      {isFocusModeOn, "Focus Mode Is On: Pomodoro Mode View cancelled", true, false},
      {inCall, "Mic/Camera Is On: Pomodoro Mode View cancelled", true, true},
      {isPreventUserIdleDisplaySleepOn, "PreventUserIdleDisplaySleep is On: Pomodoro Mode View cancelled",
       true, false},
      {startWindowShown, "focusModeStartWindowLodded .Auto Pomodoro Mode View cancelled", true, false},
      {completionWindowShown, "The completed block's questions are open: Auto Pomodoro Mode View cancelled",
       true, false},
      {isShutOffTimeGoing, "This is Shut Off time. Auto Pomodoro Mode View cancelled", false, false},
  };
  return gates;
}

}  // namespace app
