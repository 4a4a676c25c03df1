#pragma once
// A day of use of the program on the simulated machine, for tests that start it the way a user
// who has used it before finds it: the settings document it reads, wall times of the harness's
// default zone (UTC), the defaults of a finished first run, and work run on the main context.
// Also a bare simulated host for the app's pieces that run without the program.
//
// Promises:
//  - DayOfUseTest::launchUsedBefore drops the fixture's previous machine before it makes the next
//    one, so a test may start the program several times.
//  - onMain runs one main-context item and then everything ready at the same instant.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/focus/focus_block.h"
#include "platform/os/date.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim_host.h"
#include "tests/support/harness.h"

namespace support {

// A habit or break activity of the settings document, without videos.
nlohmann::json habitJson(const char* name, int seconds);
// The settings document with these lists: a break every 50 minutes, the day from 07:30 to 21:00.
nlohmann::json daySettings(nlohmann::json morning, nlohmann::json evening, nlohmann::json breaks);
// A UTC wall time "yyyy-MM-dd HH:mm:ss".
os::Date at(const std::string& wallTime);

// What a later day of use finds stored: the first run is over, `settings` is the document and,
// unless `routineShownAt` is empty, the morning routine was last shown then (UTC wall time).
void storeUsedBefore(Harness& h, const nlohmann::json& settings, const std::string& routineShownAt = {});
void onMain(Harness& h, const std::function<void()>& fn);
// The program's state and storyboard without its application object: nothing but the test asks
// for a controller.
HarnessOptions bareProgram();

class DayOfUseTest : public testing::Test {
 protected:
  // The program on a machine of `options` (its `launch` is not used), after storeUsedBefore and
  // `before`, which may store more.
  void launchUsedBefore(HarnessOptions options, const nlohmann::json& settings,
                        const std::string& routineShownAt = {},
                        const std::function<void(Harness&)>& before = {});
  // A day without routines or breaks, with "Deep work" (coloured 3C7DD0) the one focus type.
  void launchFocusDay(HarnessOptions options, const std::function<void(Harness&)>& before = {});
  // A block of the first type started by `path` for `minutes` with `intention`; a meeting's block
  // has its call going on (the microphone in use), "zoom" its application.
  void startFocusBlock(app::FocusStartPath path, int minutes, const std::string& intention = "");
  // 07:30 of a later day of use on one screen of `screen`: the morning list of `morning` (Walk the
  // break, no evening routine) counts down.
  void launchToTheMorningList(ui::Rect screen, const nlohmann::json& morning);
  // 21:00 of a later day of use (Water in the morning, Walk as the break, no evening routine) on
  // one screen of `screen`: the focus summary's Continue has put up the shut-off screen.
  void launchToTheShutOffScreen(ui::Rect screen);
  // The program's first run on a machine of `options`: nothing stored but `settings`.
  void launchFirstRun(HarnessOptions options, const nlohmann::json& settings);
  void onMain(const std::function<void()>& fn) { support::onMain(*h, fn); }
  // How many lines of the debug log are `line`.
  int count(const std::string& line) const;
  // The routine's full-screen window is up.
  static bool blockingWindowVisible();

  std::unique_ptr<Harness> h;
};

// --- without the program

// 09:00 on Monday 2024-01-01 in Berlin.
sim::MachineOptions berlinMorning();
// "<applicationSupport>/<bundle identifier>", made.
std::string makeProgramFolder(sim::SimHost& host);

}  // namespace support
