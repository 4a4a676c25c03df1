/*
 * Prepares a simulated day for the tests: it builds the settings, stores them as the program's
 * defaults and brings the program to a chosen screen. The launch helpers replace the harness in h
 * with one that hasn't launched, write the defaults, and only then launch, so that the start-up
 * finds them in place. Later steps work on that harness, and the helpers that lead to a screen
 * check the program's global state to confirm the arrival.
 */
#include "tests/support/day.h"

#include <algorithm>

#include "app/routine/mainWindowController.h"
#include "app/shared/controllers.h"
#include "app/shared/state.h"
#include "platform/os/calendar.h"
#include "platform/os/value.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

namespace support {

using nlohmann::json;

json habitJson(const char* name, int seconds) {
  return json{{"name", name}, {"durationSeconds", seconds}, {"videoUrl", json::array()}};
}

// The fixed times go with the helpers below: the morning list is reached by starting at 07:30:00,
// and the shut-off screen by starting two seconds before 21:00.
json daySettings(json morning, json evening, json breaks) {
  return json{{"morningHabits", std::move(morning)},
              {"eveningHabits", std::move(evening)},
              {"breakActivities", std::move(breaks)},
              {"breakAfterMinutes", 50},
              {"startTime", "07:30"},
              {"shutOffTime", "21:00"}};
}

os::Date at(const std::string& wallTime) {
  auto date = os::DateFormatter("yyyy-MM-dd HH:mm:ss", "UTC", "en_US_POSIX").date(wallTime);
  // Text that can't be read marks the test as failed but doesn't stop it; the caller gets a
  // default date and goes on.
  if (!date) ADD_FAILURE() << "\"" << wallTime << "\" is no wall time";
  return date.value_or(os::Date{});
}

void storeUsedBefore(Harness& h, const json& settings, const std::string& routineShownAt) {
  // This flag is what sets a used program apart from a first run: launchFirstRun stores the
  // settings but leaves it out.
  h.defaults().set(app::kUserdefaultsFirstRun, os::Value::boolean(true));
  h.defaults().set(app::kUserdefaultsSelectedJson, os::Value::string(settings.dump()));
  // Empty text stores no date at all, as launchToTheMorningList needs, which expects the routine
  // still to be shown.
  if (!routineShownAt.empty())
    h.defaults().set(app::kUserdefaultsLastHabitShowDate, os::Value::date(at(routineShownAt)));
}

HarnessOptions bareProgram() {
  HarnessOptions o;
  // Keeps the program's own state reset but gives it a plain delegate, so the application's usual
  // start-up doesn't run.
  o.program = ui::Program{app::resetProgramState, [] { return std::make_shared<ui::ApplicationDelegate>(); }};
  return o;
}

void onMain(Harness& h, const std::function<void()>& fn) {
  h.host().virtualExecutor().runInMain(fn);
  h.host().runUntilIdle();
}

void DayOfUseTest::launchUsedBefore(HarnessOptions options, const json& settings,
                                    const std::string& routineShownAt,
                                    const std::function<void(Harness&)>& before) {
  // Overrides what the caller asked for, as the defaults have to be written before the launch.
  options.launch = false;
  // Ends the old harness before the new one is built. With the assignment alone, both would exist
  // for a moment.
  h.reset();
  h = std::make_unique<Harness>(std::move(options));
  storeUsedBefore(*h, settings, routineShownAt);
  // Runs after the standard defaults are stored, so a caller can replace them as well as add to
  // them.
  if (before) before(*h);
  h->launch();
}

void DayOfUseTest::launchToTheMorningList(ui::Rect screen, const json& morning) {
  HarnessOptions o;
  o.start = "2024-01-02 07:30:00";
  o.screens = {screen};
  launchUsedBefore(o, daySettings(morning, json::array(), json::array({habitJson("Walk", 30)})));
  // A failed ASSERT leaves only this helper; the calling test carries on unless it checks for the
  // failure itself.
  ASSERT_EQ(app::currentState, app::CURRENTSTATE::_MORNING_HABIT_);
}

void DayOfUseTest::launchToTheShutOffScreen(ui::Rect screen) {
  HarnessOptions o;
  o.start = "2024-01-02 20:59:58";
  o.screens = {screen};
  launchUsedBefore(
      o,
      daySettings(json::array({habitJson("Water", 60)}), json::array(), json::array({habitJson("Walk", 30)})),
      "2024-01-02 07:30:00");
  // Five seconds on from the start, and three past the shut-off time. The routine was stored as
  // shown that same morning.
  ASSERT_TRUE(h->advanceTo("2024-01-02 21:00:03"));
  ASSERT_TRUE(h->click("btnContinue"));
  ASSERT_EQ(app::currentState, app::CURRENTSTATE::_SHUTOFFMAC_);
}

void DayOfUseTest::launchFocusDay(HarnessOptions options, const std::function<void(Harness&)>& before) {
  launchUsedBefore(std::move(options), daySettings(json::array(), json::array(), json::array()), "",
                   [&](Harness& m) {
                     // Stored before the caller's own step, which can therefore put other focus
                     // types in its place.
                     os::Value::Array types{os::Value::dict(
                         {{"name", os::Value::string("Deep work")}, {"color", os::Value::string("3C7DD0")}})};
                     m.defaults().set(app::kUserdefaultsArrFocusTypes, os::Value::array(std::move(types)));
                     if (before) before(m);
                   });
}

void DayOfUseTest::startFocusBlock(app::FocusStartPath path, int minutes, const std::string& intention) {
  const bool meeting = path == app::FocusStartPath::meeting;
  if (meeting) {
    sim::Machine m = h->machine();
    // A meeting needs the microphone in use before the block starts. The mark is then set in the
    // same main-queue step as the start, so no queued work runs between the two.
    m.microphoneInUse = true;
    h->setMachine(m);
  }
  onMain([&] {
    app::focusBlock().start(0, minutes, intention, path);
    if (meeting) app::focusBlock().markMeeting("zoom");
  });
}

void DayOfUseTest::launchFirstRun(HarnessOptions options, const json& settings) {
  options.launch = false;
  h.reset();
  h = std::make_unique<Harness>(std::move(options));
  h->defaults().set(app::kUserdefaultsSelectedJson, os::Value::string(settings.dump()));
  h->launch();
}

int DayOfUseTest::count(const std::string& line) const {
  auto log = h->debugLog();
  // Counts entries equal to the whole line, not those that merely contain it.
  return static_cast<int>(std::count(log.begin(), log.end(), line));
}

bool DayOfUseTest::blockingWindowVisible() {
  auto wc = app::mainWindowControllerObj();
  // Each check guards the next, so a missing controller or a window not yet loaded counts as not
  // visible.
  return wc && wc->isWindowLoaded() && wc->window() && wc->window()->isVisible();
}

sim::MachineOptions berlinMorning() {
  sim::MachineOptions o;
  o.timeZone = "Europe/Berlin";
  // These seconds are 2024-01-01 08:00:00 UTC, which is 09:00 in Berlin.
  o.startWallTime = os::Date::fromSeconds(1704096000);
  return o;
}

std::string makeProgramFolder(sim::SimHost& host) {
  std::string folder = host.folders().applicationSupport + "/" + host.bundle().identifier;
  host.files().createDirectory(folder);
  return folder;
}

}  // namespace support
